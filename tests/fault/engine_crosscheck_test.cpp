// The fault simulator against gatesim's own event engine, which shares
// nothing with it but the circuit reader: on random circuits, the good
// circuit's outputs, and faulty circuits made by editing the circuit's text
// so that a wire is tied to 0 or 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/simulator.h"
#include "fault/circuit_netlist.h"
#include "fault/fault_simulator.h"
#include "reading/circuit_reader.h"
#include "tests/fault/fault_fixtures.h"

namespace {

constexpr int32_t kMaxDelay = 3;

// A random circuit description: inputs i0..., gates of every kind over
// earlier wires with delays 1 to kMaxDelay, a few outputs. `depth` is the
// longest path, in gates.
struct RandomCircuit {
  int inputs = 0;
  int wires = 0;
  int depth = 0;
  std::vector<std::string> gateLines;  // by gate, driving wire inputs + k
  std::vector<int> outputs;

  std::string text(int tiedWire = -1, int tieInput = -1) const {
    std::string t = "CIRCUIT random\n";
    for (int i = 0; i < inputs; ++i) t += "INPUT i" + std::to_string(i) + " " + std::to_string(i) + "\n";
    if (tieInput >= 0) t += "INPUT tie " + std::to_string(tieInput) + "\n";
    for (size_t o = 0; o < outputs.size(); ++o) {
      t += "OUTPUT o" + std::to_string(o) + " " + std::to_string(outputs[o]) + "\n";
    }
    for (size_t g = 0; g < gateLines.size(); ++g) {
      const int out = inputs + static_cast<int>(g);
      // A tied wire is driven by a buffer of the input `tie` instead.
      t += out == tiedWire ? "AND 1 " + std::to_string(tieInput) + " " + std::to_string(tieInput) +
                                 " " + std::to_string(out) + "\n"
                           : gateLines[g];
    }
    return t;
  }
};

RandomCircuit randomCircuit(SeededRandom& random) {
  RandomCircuit c;
  c.inputs = static_cast<int>(random.between(1, 5));
  const int gates = static_cast<int>(random.between(1, 20));
  std::vector<int> level(static_cast<size_t>(c.inputs), 0);
  const char* types[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT"};
  for (int g = 0; g < gates; ++g) {
    const int out = c.inputs + g;
    const char* type = types[random.between(0, 6)];
    const int a = static_cast<int>(random.between(0, out - 1));
    const int b = static_cast<int>(random.between(0, out - 1));
    const int delay = static_cast<int>(random.between(1, kMaxDelay));
    std::ostringstream line;
    line << type << ' ' << delay << ' ' << a;
    if (std::string_view(type) != "NOT") line << ' ' << b;
    line << ' ' << out << '\n';
    c.gateLines.push_back(line.str());
    level.push_back(1 + std::max(level[static_cast<size_t>(a)], level[static_cast<size_t>(b)]));
    c.depth = std::max(c.depth, level.back());
  }
  c.wires = c.inputs + gates;
  const int outputs = static_cast<int>(random.between(1, 3));
  for (int o = 0; o < outputs; ++o) {
    const int wire = static_cast<int>(random.between(c.inputs, c.wires - 1));
    if (std::find(c.outputs.begin(), c.outputs.end(), wire) == c.outputs.end()) c.outputs.push_back(wire);
  }
  return c;
}

// Values of the outputs after each pattern, from the event engine: pattern
// p is applied at p * period and read at the end of its period; `tie` (when
// not -1) is an input held at `tieValue`, and `heldInput` an input held at
// `tieValue` whatever the patterns say.
std::vector<std::vector<uint8_t>> engineResponses(const std::string& text,
                                                  const RandomCircuit& c,
                                                  const PatternSet& patterns, int tie,
                                                  int heldInput, int tieValue) {
  Netlist netlist;
  std::ostringstream messages;
  EXPECT_TRUE(parseCircuit(text, "random.txt", netlist, messages)) << messages.str() << text;
  const int32_t period = (c.depth + 1) * kMaxDelay + 1;
  Stimulus stimulus;
  for (uint64_t p = 0; p < patterns.count(); ++p) {
    const auto time = static_cast<int32_t>(p) * period;
    for (int i = 0; i < c.inputs; ++i) {
      const uint8_t v = i == heldInput ? static_cast<uint8_t>(tieValue) : patterns.value(p, static_cast<size_t>(i));
      stimulus.push_back({time, v, i});
    }
    if (tie >= 0) stimulus.push_back({time, tieValue, tie});
  }
  struct Recorder : ChangeListener {
    std::vector<std::vector<uint8_t>> values;  // by time, then wire
    void record(int32_t wire, LogicValue value, int32_t time) override {
      changes.push_back({time, wire, value});
    }
    struct Change {
      int32_t time, wire;
      LogicValue value;
    };
    std::vector<Change> changes;
  } recorder;
  SimulationSettings settings;
  settings.endTime = static_cast<int32_t>(patterns.count()) * period;
  Simulator simulator(netlist, settings);
  simulator.schedule(stimulus);
  std::ostringstream out;
  EXPECT_TRUE(simulator.run(recorder, out, messages)) << messages.str();
  std::vector<LogicValue> now(static_cast<size_t>(std::max(c.wires, tie + 1)), UNDEFINED);
  std::vector<std::vector<uint8_t>> responses;
  size_t k = 0;
  for (uint64_t p = 0; p < patterns.count(); ++p) {
    const auto end = static_cast<int32_t>(p + 1) * period - 1;
    for (; k < recorder.changes.size() && recorder.changes[k].time <= end; ++k) {
      now[static_cast<size_t>(recorder.changes[k].wire)] = recorder.changes[k].value;
    }
    std::vector<uint8_t> values;
    for (const int o : c.outputs) values.push_back(static_cast<uint8_t>(now[static_cast<size_t>(o)]));
    responses.push_back(values);
  }
  return responses;
}

TEST(FaultEngineCrossCheck, GoodAndTiedCircuitsAgreeWithTheEventEngine) {
  SeededRandom random(2027);
  for (int round = 0; round < 40; ++round) {
    const RandomCircuit c = randomCircuit(random);
    const std::string text = c.text();
    FaultFixture f;
    Netlist netlist;
    std::vector<CircuitStatement> statements;
    std::ostringstream messages;
    ASSERT_TRUE(parseCircuit(text, "random.txt", netlist, messages, &statements));
    ASSERT_TRUE(importCircuit(netlist, statements, {}, "random.txt", f.netlist, messages))
        << messages.str();
    ASSERT_TRUE(f.build()) << f.err;
    PatternSet patterns(static_cast<size_t>(c.inputs), 0);
    std::string values(static_cast<size_t>(c.inputs), '0');
    const bool unknown = random.between(0, 2) == 0;
    for (int p = 0; p < 12; ++p) {
      for (char& v : values) v = "01x"[random.between(0, unknown ? 2 : 1)];
      patterns.append(values, {}, 0);
    }
    // The good circuit.
    const std::vector<std::vector<uint8_t>> good = engineResponses(text, c, patterns, -1, -1, 0);
    goodResponses(f.circuit, patterns, [&](uint64_t p, std::span<const uint8_t> outputs) {
      EXPECT_EQ(std::vector<uint8_t>(outputs.begin(), outputs.end()), good[p])
          << "round " << round << ", pattern " << p << "\n" << text;
    });
    // Each wire's stem tied to 0 and to 1: which patterns detect it.
    for (int wire = 0; wire < c.wires; ++wire) {
      const int64_t line = f.sites.stemOf(f.netlist.findSignal(
          netlist.isInternal(wire) ? std::to_string(wire) : std::string(netlist.wireName(wire))));
      ASSERT_GE(line, 0) << "wire " << wire;
      for (const int value : {0, 1}) {
        const bool input = wire < c.inputs;
        const int tie = c.wires;
        const std::vector<std::vector<uint8_t>> bad =
            input ? engineResponses(text, c, patterns, -1, wire, value)
                  : engineResponses(c.text(wire, tie), c, patterns, tie, -1, value);
        FaultOutcome expected;
        for (uint64_t p = 0; p < patterns.count(); ++p) {
          bool detects = false;
          bool possibly = false;
          for (size_t o = 0; o < c.outputs.size(); ++o) {
            if (good[p][o] == UNDEFINED) continue;
            detects |= bad[p][o] != UNDEFINED && bad[p][o] != good[p][o];
            possibly |= bad[p][o] == UNDEFINED;
          }
          if (detects) {
            if (expected.status != FaultOutcome::DETECTED) expected.first = static_cast<int64_t>(p);
            expected.status = FaultOutcome::DETECTED;
            ++expected.detections;
          } else if (possibly && expected.status == FaultOutcome::UNDETECTED) {
            expected.status = FaultOutcome::POSSIBLY_DETECTED;
            expected.first = static_cast<int64_t>(p);
          }
        }
        const Fault fault{static_cast<uint32_t>(line), static_cast<uint8_t>(value)};
        const std::vector<FaultOutcome> outcome =
            simulateFaults(f.circuit, std::span(&fault, 1), patterns, {false, 1});
        EXPECT_EQ(outcome[0], expected) << "round " << round << ", wire " << wire << " /" << value
                                        << "\n" << text;
      }
    }
  }
}

}  // namespace
