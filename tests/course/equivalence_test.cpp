#include "course/equivalence.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "engine/simulator.h"
#include "engine/time_sampler.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

Netlist circuitOf(const std::string& text) {
  Netlist netlist;
  std::ostringstream err;
  EXPECT_TRUE(parseCircuit(text, "c.txt", netlist, err)) << err.str() << text;
  return netlist;
}

EquivalenceReference referenceOf(const std::string& text) {
  EquivalenceReference reference;
  reference.fileName = "ref.txt";
  reference.netlist = circuitOf(text);
  for (const auto& [name, wire] : reference.netlist.inputs()) reference.inputs.emplace_back(name);
  for (const auto& [name, wire] : reference.netlist.outputs()) reference.outputs.emplace_back(name);
  return reference;
}

// A random circuit without loops: inputs i0.. on wires 1..n, gates of every
// kind and delays 0 to 3 reading earlier wires (now and then wire 500, which
// nothing drives, so that x comes in), outputs on the last gates.
std::string randomDag(std::mt19937& random, int inputs, int gates) {
  static const char* kKinds[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT"};
  std::string text;
  for (int i = 0; i < inputs; ++i) text += "INPUT i" + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  auto pick = [&](int wires) {
    return random() % 40 == 0 ? 500 : static_cast<int>(random() % static_cast<unsigned>(wires)) + 1;
  };
  for (int g = 0; g < gates; ++g) {
    const int out = inputs + g + 1;
    const char* kind = kKinds[random() % 7];
    text += std::string(kind) + " " + std::to_string(random() % 4) + " " + std::to_string(pick(out - 1));
    if (std::string(kind) != "NOT") text += " " + std::to_string(pick(out - 1));
    text += " " + std::to_string(out) + "\n";
  }
  for (int o = 0; o < 3; ++o) {
    text += "OUTPUT o" + std::to_string(o) + " " + std::to_string(inputs + gates - o) + "\n";
  }
  return text;
}

// The circuit with one gate line changed: another kind, or another input.
std::string mutated(std::mt19937& random, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (;;) {
    std::string& line = lines[random() % lines.size()];
    if (line.starts_with("INPUT") || line.starts_with("OUTPUT") || line.starts_with("NOT")) continue;
    line = (line.starts_with("AND") ? "OR" + line.substr(3) : "AND" + line.substr(line.find(' ')));
    break;
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The outputs' values at the end of a long run of the simulator, with the
// inputs given `vector` (the first input the most significant bit) at 0.
std::string simulated(const Netlist& netlist, int inputs, uint32_t vector) {
  std::string stimulus = "time value\n";
  for (int i = 0; i < inputs; ++i) {
    stimulus += "INPUT i" + std::to_string(i) + " 0 " +
                std::to_string((vector >> (inputs - 1 - i)) & 1) + "\n";
  }
  Stimulus events;
  std::ostringstream err;
  EXPECT_TRUE(parseStimulus(stimulus, "s.txt", netlist, events, err));
  constexpr int32_t kEnd = 200;  // beyond the longest path of delays
  std::vector<int32_t> wires;
  for (const auto& [name, wire] : netlist.outputs()) wires.push_back(wire);
  const int32_t times[] = {kEnd};
  TimeSampler sampler(times, wires, netlist.slotCount());
  Simulator simulator(netlist, {MODE_LATE, kEnd, false});
  simulator.schedule(events);
  std::ostream devNull(nullptr);
  EXPECT_TRUE(simulator.run(sampler, devNull, devNull));
  sampler.finish();
  std::string values;
  for (const int32_t wire : wires) {
    const LogicValue value = sampler.valueAt(wire, kEnd);
    values.push_back(value == LOW ? '0' : value == HIGH ? '1' : 'x');
  }
  return values;
}

// Against the event-driven simulator, vector by vector: on random circuits
// and their mutants, each output differs in as many vectors as a brute-force
// run of both says, the first difference named is the first vector where
// they differ, and its counterexample run shows it.
TEST(Equivalence, AgreesWithTheSimulatorOnRandomCircuits) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int inputs = 1 + static_cast<int>(random() % 7);
    const std::string text = randomDag(random, inputs, 6 + static_cast<int>(random() % 25));
    const std::string other = round % 4 == 0 ? text : mutated(random, text);
    const EquivalenceReference reference = referenceOf(text);
    const Netlist circuit = circuitOf(other);
    std::vector<int64_t> differing(3, 0);
    std::vector<uint32_t> first(3, UINT32_MAX);
    for (uint32_t v = 0; v < (1u << inputs); ++v) {
      const std::string expected = simulated(reference.netlist, inputs, v);
      const std::string got = simulated(circuit, inputs, v);
      for (size_t o = 0; o < 3; ++o) {
        if (expected[o] == got[o]) continue;
        ++differing[o];
        first[o] = std::min(first[o], v);
      }
    }
    EquivalenceSettings settings;
    const CircuitResult result = compareFunction(reference, circuit, "c.txt", settings);
    ASSERT_EQ(result.columns.size(), 3u);
    for (size_t o = 0; o < 3; ++o) {
      const ColumnTally& column = result.columns[o];
      EXPECT_EQ(column.failed, differing[o] > 0 ? 1 : 0) << round << " o" << o << "\n" << text << other;
      if (differing[o] == 0) continue;
      const std::string count = " in " + std::to_string(differing[o]) + " of " +
                                std::to_string(1 << inputs) + " input vectors";
      EXPECT_NE(column.problem.find(count), std::string::npos) << column.problem << count;
      std::string firstVector;
      for (int i = 0; i < inputs; ++i) {
        firstVector += (i ? " i" : "i") + std::to_string(i) + "=" +
                       std::to_string((first[o] >> (inputs - 1 - i)) & 1);
      }
      EXPECT_NE(column.problem.find("the first: " + firstVector + " "), std::string::npos)
          << column.problem << " / " << firstVector;
    }
    EXPECT_EQ(result.status, result.failed == 0 ? CircuitStatus::Passed : CircuitStatus::Failed);
    EXPECT_EQ(result.counterexample.empty(), result.failed == 0);
  }
}

// What the simulator leaves to timing, the evaluation takes as settled from
// x: a latch that holds its state and a ring are x, a loop that settles
// whatever its state is known, two drivers that disagree give x, and an
// input the reference lacks is x.
TEST(Equivalence, LoopsAndSeveralDriversSettleFromX) {
  const EquivalenceReference reference = referenceOf("INPUT a 1\nINPUT b 2\nOUTPUT y 3\nAND 1 1 2 3\n");
  struct Case {
    const char* circuit;
    const char* text;  // of the output y's problem; "" for none
  };
  const Case cases[] = {
      // y = a AND b through a loop that a 0 on a breaks: known where a=0 or
      // b=0, and where both are 1 the OR with y itself is 1.
      {"INPUT a 1\nINPUT b 2\nOUTPUT y 3\nAND 0 1 2 4\nOR 0 4 5 3\nAND 0 3 1 6\nAND 0 6 2 5\n", ""},
      // An SR latch of NANDs: 1 where a=0, 0 where a=1 and b=0 (as the
      // reference), and holding its state, x, where a=b=1.
      {"INPUT a 1\nINPUT b 2\nOUTPUT y 3\nNAND 1 1 4 3\nNAND 1 2 3 4\n",
       "y differs from the reference in 3 of 4 input vectors; the first: a=0 b=0 gives y 1, the reference 0"},
      // A ring that rings where a=1: y = b AND the ring is x only where b=1.
      {"INPUT a 1\nINPUT b 2\nOUTPUT y 3\nAND 0 1 5 4\nNOT 0 4 5\nAND 0 1 2 6\nAND 0 6 5 3\n",
       "y differs from the reference in 1 of 4 input vectors; the first: a=1 b=1 gives y x, the reference 1"},
      // Two drivers: AND and OR agree where a=b.
      {"INPUT a 1\nINPUT b 2\nOUTPUT y 3\nAND 1 1 2 3\nOR 1 1 2 3\n",
       "y differs from the reference in 2 of 4 input vectors; the first: a=0 b=1 gives y x, the reference 0"},
      // c is no input of the reference: held at x, and AND(x, ...) is 0
      // only where the rest is 0.
      {"INPUT a 1\nINPUT b 2\nINPUT c 4\nOUTPUT y 3\nAND 1 1 2 5\nAND 1 5 4 3\n",
       "y differs from the reference in 1 of 4 input vectors; the first: a=1 b=1 gives y x, the reference 1"},
  };
  for (const Case& c : cases) {
    const CircuitResult result = compareFunction(reference, circuitOf(c.circuit), "c.txt", {});
    ASSERT_EQ(result.columns.size(), 1u);
    EXPECT_EQ(result.columns[0].problem, c.text) << c.circuit;
  }
}

// More inputs than every vector allows: random vectors, said to be no proof;
// the cached reference gives the same result as the evaluated one.
TEST(Equivalence, ManyInputsTakeRandomVectorsAndTheCacheAgrees) {
  std::mt19937 random(3);
  const std::string text = randomDag(random, 30, 200);
  EquivalenceReference reference = referenceOf(text);
  const Netlist circuit = circuitOf(mutated(random, text));
  EquivalenceSettings settings;
  settings.vectors = 5000;
  const CircuitResult direct = compareFunction(reference, circuit, "c.txt", settings);
  cacheReference(reference, settings);
  ASSERT_FALSE(reference.cache.empty());
  const CircuitResult cached = compareFunction(reference, circuit, "c.txt", settings);
  EXPECT_EQ(direct.problems, cached.problems);
  EXPECT_EQ(direct.counterexample, cached.counterexample);
  ASSERT_FALSE(direct.notes.empty());
  EXPECT_EQ(direct.notes.back(), "compared on 5,000 random input vectors of 2^30 (seed 1): not a proof");
}

}  // namespace
