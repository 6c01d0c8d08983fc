/*
 * Builds a circuit and a matching stimulus as text from one seeded generator. Inputs take the
 * lowest wire numbers and each gate drives the next one, so a gate that reads only lower numbers
 * can never close a loop.
 */
#include "bench/random_circuit.h"

#include <random>
#include <string_view>

RandomCircuit makeRandomCircuit(int32_t gates, int32_t inputs, int32_t outputs, uint32_t seed) {
  static const char* const kGates[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT"};
  std::mt19937 random(seed);
  RandomCircuit circuit;
  std::string& text = circuit.description;
  text = "CIRCUIT random\n";
  for (int32_t i = 0; i < inputs; ++i) {
    text += "INPUT i" + std::to_string(i) + " " + std::to_string(i) + "\n";
  }
  // Needs gates >= outputs. With 32 inputs, 100 gates and 32 outputs, the named wires are 100 to
  // 131.
  const int32_t firstOutput = inputs + gates - outputs;
  for (int32_t i = 0; i < outputs; ++i) {
    text += "OUTPUT o" + std::to_string(i) + " " + std::to_string(firstOutput + i) + "\n";
  }
  for (int32_t g = 0; g < gates; ++g) {
    const int32_t out = inputs + g;
    // Mostly recent wires, so that changes travel deep into the circuit.
    auto source = [&] {
      // Early gates have fewer than 64 wires behind them; the cap at out keeps the result from
      // going below 0.
      const int32_t span = std::min<int32_t>(out, 64);
      return random() % 4 == 0 ? static_cast<int32_t>(random() % out)
                               : out - 1 - static_cast<int32_t>(random() % span);
    };
    const char* type = kGates[random() % 7];
    text += type;
    text += " " + std::to_string(1 + random() % 5) + " " + std::to_string(source());
    if (std::string_view(type) != "NOT") text += " " + std::to_string(source());
    text += " " + std::to_string(out) + "\n";
  }

  std::string& stimulus = circuit.stimulus;
  stimulus = "STIMULUS random\n";
  for (int32_t t = 0; t <= 60; t += 4) {
    for (int32_t i = 0; i < inputs; ++i) {
      // Time 0 is exempt, so each input starts with a value.
      if (t > 0 && random() % 2 == 0) continue;
      stimulus += "INPUT i" + std::to_string(i) + " " + std::to_string(t) + " " +
                  std::to_string(random() % 2) + "\n";
    }
  }
  return circuit;
}
