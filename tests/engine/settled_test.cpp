#include "engine/settled.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

struct Case {
  Netlist netlist;
  Stimulus stimulus;

  Case(std::string_view circuitText, std::string_view stimulusText) {
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(circuitText, "c.txt", netlist, messages));
    EXPECT_TRUE(parseStimulus(stimulusText, "c_v.txt", netlist, stimulus, messages));
    EXPECT_EQ(messages.str(), "");
  }
};

// The event loop's run of a case in mode 0, every wire recorded.
struct LoopRun {
  History history;
  bool complete = false;
  int32_t currentTime = 0;

  LoopRun(const Case& c, int32_t endTime) {
    Simulator simulator(c.netlist, {MODE_LATE, endTime, false});
    simulator.schedule(c.stimulus);
    history = History(c.netlist.indexCount());
    std::ostringstream out;
    std::ostringstream err;
    complete = simulator.run(history, out, err);
    currentTime = simulator.currentTime();
  }
};

// A random circuit without a cycle, one source a wire, and its stimulus:
// few inputs and many gates of every type and short delays, so that
// glitches of zero width, events at the end time and past it are common.
std::pair<std::string, std::string> randomCase(std::mt19937& rng) {
  const auto below = [&](uint32_t n) { return static_cast<int>(rng() % n); };
  const int inputs = 2 + below(4);
  const int gates = 1 + below(30);
  static const char* const kTypes[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT"};
  std::ostringstream circuit;
  for (int i = 0; i < inputs; ++i) circuit << "INPUT i" << i << " " << i << "\n";
  for (int g = 0; g < gates; ++g) {
    const int out = inputs + g;
    const int type = below(7);
    circuit << kTypes[type] << " " << (below(4) == 0 ? 0 : below(6)) << " " << below(out);
    if (type != 6) circuit << " " << below(out);
    circuit << " " << out << "\n";
    if (below(4) == 0) circuit << "OUTPUT o" << g << " " << out << "\n";
  }
  std::ostringstream stimulus;
  stimulus << "H h\n";
  const int records = below(40);
  const int latest = below(3) == 0 ? 70 : 20 + below(45);
  for (int r = 0; r < records; ++r) {
    stimulus << "INPUT i" << below(static_cast<uint32_t>(inputs)) << " "
             << below(static_cast<uint32_t>(latest)) << " " << "01x"[below(3)] << "\n";
  }
  return {circuit.str(), stimulus.str()};
}

// Wherever settled evaluation takes a case, it gives the loop's value for
// every wire at the end of every time unit and the loop's end, and the
// loop ran to its end; and it takes a good share of the cases.
TEST(SettledRun, GivesTheLoopsValuesAndEndWhereItTakesACase) {
  std::mt19937 rng(7);
  int taken = 0;
  int refused = 0;
  for (int n = 0; n < 3000; ++n) {
    const auto [circuitText, stimulusText] = randomCase(rng);
    const Case c(circuitText, stimulusText);
    const int32_t endTime = n % 5 == 0 ? SettledRun::MAX_END_TIME : n % 7 == 0 ? 9 : MAX_TIME;
    SettledRun settled;
    if (!settled.evaluate(c.netlist, c.stimulus, endTime)) {
      ++refused;
      continue;
    }
    ++taken;
    const LoopRun loop(c, endTime);
    SCOPED_TRACE(circuitText + "--\n" + stimulusText + "-- end time " + std::to_string(endTime));
    ASSERT_TRUE(loop.complete);
    ASSERT_EQ(settled.reportEnd(), std::min(loop.currentTime, endTime));
    if (settled.currentTime() != loop.currentTime) {
      // Not certain: only that some event past the end was created.
      ASSERT_EQ(settled.currentTime(), endTime);
      ASSERT_GT(loop.currentTime, endTime);
    }
    for (int32_t wire = 0; wire < static_cast<int32_t>(c.netlist.indexCount()); ++wire) {
      for (int32_t t = 0; t <= endTime; ++t) {
        ASSERT_EQ(settled.valueAt(wire, t), loop.history.valueAt(wire, t)) << "wire " << wire << " time " << t;
      }
    }
  }
  EXPECT_GT(taken, 1000);
  EXPECT_GT(refused, 100);
}

// The history it records draws the loop's plain traces: an entry at each
// change of a wire's end-of-unit value.
TEST(SettledRun, RecordsTheChangesOfEachWire) {
  const Case c("INPUT a 1 INPUT b 2 OUTPUT c 3 AND 2 1 2 3\n",
               "H h INPUT a 0 1 INPUT b 0 1 INPUT a 1 1 INPUT b 4 0 INPUT b 4 1 INPUT a 7 x\n");
  SettledRun settled;
  ASSERT_TRUE(settled.evaluate(c.netlist, c.stimulus, MAX_TIME));
  History history(c.netlist.indexCount());
  settled.record(history);
  const auto entries = [&](int32_t wire) {
    const std::span<const Transition> found = history.transitions(wire);
    return std::vector<Transition>(found.begin(), found.end());
  };
  EXPECT_EQ(entries(1), (std::vector<Transition>{{HIGH, 0}, {UNDEFINED, 7}}));
  EXPECT_EQ(entries(2), (std::vector<Transition>{{HIGH, 0}}));
  EXPECT_EQ(entries(3), (std::vector<Transition>{{HIGH, 2}, {UNDEFINED, 9}}));
  // The glitch of c at 6 (b low, then high again, at 4) is certain: AND
  // with a high passes each of b's events.
  EXPECT_EQ(settled.reportEnd(), 9);
  EXPECT_EQ(settled.currentTime(), LoopRun(c, MAX_TIME).currentTime);

  // In time order, to a listener, by wire number.
  struct Changes : ChangeListener {
    std::string text;
    void record(int32_t wire, LogicValue value, int32_t time) override {
      text += std::to_string(time) + ":" + std::to_string(wire) + "=" + std::to_string(value) + " ";
    }
  } changes;
  settled.replay(c.netlist, changes);
  EXPECT_EQ(changes.text, "0:1=1 0:2=1 2:3=1 7:1=2 9:3=2 ");
}

// Where it cannot prove the loop's end, it says no, and why.
TEST(SettledRun, SaysNoWhereTheLoopCouldEndOtherwise) {
  struct Row {
    const char* what;
    std::string circuit;
    std::string stimulus;
    int32_t endTime;
    SettledRun::Refusal refusal;
  };
  const Row rows[] = {
      {"two gates drive one wire", "INPUT a 1 INPUT b 2 NOT 1 1 3 NOT 1 2 3\n", "H h INPUT a 0 1\n",
       MAX_TIME, SettledRun::Refusal::SOURCES},
      {"a gate drives an input with records", "INPUT a 1 INPUT b 2 NOT 1 2 1\n",
       "H h INPUT a 0 1 INPUT b 0 1\n", MAX_TIME, SettledRun::Refusal::SOURCES},
      {"a ring", "INPUT a 1 NAND 1 1 3 2 NOT 1 2 3\n", "H h INPUT a 0 1\n", MAX_TIME,
       SettledRun::Refusal::CYCLE},
      {"a gate that feeds itself", "INPUT a 1 AND 1 1 2 2\n", "H h INPUT a 0 1\n", MAX_TIME,
       SettledRun::Refusal::CYCLE},
      {"past 63 time units", "INPUT a 1 NOT 1 1 2\n", "H h INPUT a 0 1\n", 64,
       SettledRun::Refusal::END_TIME},
      // a rises and b falls at 5: the AND's output may glitch at 6, or not,
      // as the loop orders the two events; the report's end moves with it.
      {"a glitch that may move the end", "INPUT a 1 INPUT b 2 OUTPUT c 3 AND 1 1 2 3\n",
       "H h INPUT a 0 0 INPUT b 0 1 INPUT a 5 1 INPUT b 5 0\n", MAX_TIME,
       SettledRun::Refusal::END},
      // Each stage q = w XOR (w XOR b), of delay 0, has twice the events of
      // its input w, all of them glitches: 512 at the last.
      {"zero-width glitches past what can be counted", "INPUT a 1 INPUT b 2 " + [] {
         std::string gates;
         for (int k = 0; k < 9; ++k) {
           const int in = k == 0 ? 1 : 10 + 2 * k;
           gates += "XOR 0 " + std::to_string(in) + " 2 " + std::to_string(11 + 2 * k) + " ";
           gates += "XOR 0 " + std::to_string(in) + " " + std::to_string(11 + 2 * k) + " " +
                    std::to_string(12 + 2 * k) + " ";
         }
         return gates;
       }(),
       "H h INPUT a 0 0 INPUT b 0 0 INPUT a 1 1\n", MAX_TIME,
       SettledRun::Refusal::EVENTS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Case c(row.circuit, row.stimulus);
    SettledRun settled;
    EXPECT_FALSE(settled.evaluate(c.netlist, c.stimulus, row.endTime));
    EXPECT_EQ(settled.refusal(), row.refusal);
  }
}

}  // namespace
