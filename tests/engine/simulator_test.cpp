#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/event_list.h"
#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

// Reads a circuit and stimulus from text, simulates, and keeps what was written.
struct SimulatedRun {
  SimulatedRun(std::string_view circuitText, std::string_view stimulusText, int32_t mode = MODE_LATE,
               bool listEvents = false) {
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(circuitText, "c.txt", netlist, messages));
    EXPECT_TRUE(parseStimulus(stimulusText, "c_v.txt", netlist, stimulus, messages));
    EXPECT_EQ(messages.str(), "");
    simulator = std::make_unique<Simulator>(netlist, SimulationSettings{mode, MAX_TIME, listEvents});
    simulator->schedule(stimulus);
    history = History(netlist.indexCount());
    complete = simulator->run(history, out, err);
  }

  // The transitions of wire `number` as "time/code" pairs.
  std::string transitions(int32_t number) const {
    std::string text;
    for (const Transition& t : history.transitions(number)) {
      if (!text.empty()) text += ' ';
      text += std::to_string(t.time) + "/" + std::to_string(t.code);
    }
    return text;
  }

  Netlist netlist;
  Stimulus stimulus;
  History history;
  std::unique_ptr<Simulator> simulator;
  std::ostringstream out;
  std::ostringstream err;
  bool complete = false;
};

constexpr const char* kAnd = "INPUT a 1 INPUT b 2 OUTPUT c 3 AND 2 1 2 3\n";
constexpr const char* kAndStimulus = "H h INPUT a 0 1 INPUT b 0 1 INPUT a 1 1\n";

TEST(Simulator, LateModeComparesOutputsBeforeAndAfter) {
  SimulatedRun run(kAnd, kAndStimulus, MODE_LATE);
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.transitions(3), "2/1");
  EXPECT_EQ(run.simulator->nextSequence(), 4);
  EXPECT_EQ(run.simulator->currentTime(), 2);
}

TEST(Simulator, EarlyModeComparesWithTheOutputWire) {
  for (int32_t mode : {MODE_EARLY, 2, -1}) {
    SimulatedRun run(kAnd, kAndStimulus, mode);
    EXPECT_EQ(run.transitions(3), "2/1 3/1") << "mode " << mode;
    EXPECT_EQ(run.simulator->nextSequence(), 5) << "mode " << mode;
  }
}

TEST(Simulator, EventListHeadingOnceThenOneLinePerEvent) {
  SimulatedRun run(kAnd, kAndStimulus, MODE_LATE, true);
  EXPECT_EQ(run.out.str(),
            "\nEvent list:\n Wi# Tm St cnt\n"
            "[  1, 0, 1,  0 ]\n[  2, 0, 1,  1 ]\n[  1, 1, 1,  2 ]\n[  3, 2, 1,  3 ]\n");
}

TEST(Simulator, EmptyQueueWritesNothing) {
  SimulatedRun run(kAnd, "H h", MODE_LATE, true);
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.simulator->currentTime(), 0);
}

TEST(Simulator, StopsAtTheFirstEventAfterMaxTime) {
  SimulatedRun run("INPUT a 1 OUTPUT q 2 NOT 5 1 2\n", "H h INPUT a 57 1 INPUT a 63 0 INPUT a 70 1\n");
  EXPECT_EQ(run.simulator->currentTime(), 62);
  EXPECT_EQ(run.transitions(2), "");
  // Events after the end are never stored.
  EXPECT_EQ(run.simulator->pendingEvents(), 0u);

  SimulatedRun late("INPUT a 1\n", "H h INPUT a 70 1\n");
  EXPECT_EQ(late.simulator->currentTime(), 70);
  EXPECT_EQ(late.transitions(1), "");
}

TEST(Simulator, EventsAtMaxTimeAndTheirZeroDelayFollowersAreHandled) {
  SimulatedRun run("INPUT a 1 OUTPUT q 2 NOT 0 1 2\n", "H h INPUT a 60 1\n");
  EXPECT_EQ(run.transitions(2), "60/0");
  EXPECT_EQ(run.simulator->currentTime(), 60);
}

TEST(Simulator, DelayBeyondTheTimeRangeCountsAsLate) {
  SimulatedRun run("INPUT a 1 OUTPUT q 2 NOT 2147483647 1 2\n", "H h INPUT a 5 1\n");
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.simulator->currentTime(), 2147483647);
  EXPECT_EQ(run.transitions(2), "");
}

TEST(Simulator, TwoEventsAtOneTimeCombine) {
  SimulatedRun run("INPUT a 1\n", "H h INPUT a 3 1 INPUT a 3 0\n");
  EXPECT_EQ(run.transitions(1), "3/4");
}

// An AND of a wire with itself follows it in mode 0 and is evaluated once
// per event in both modes.
TEST(Simulator, GateOnOneWireTwice) {
  for (int32_t mode : {MODE_LATE, MODE_EARLY}) {
    SimulatedRun run("INPUT a 1 OUTPUT q 2 AND 1 1 1 2\n", "H h INPUT a 0 1 INPUT a 5 0\n", mode);
    EXPECT_EQ(run.transitions(2), "1/1 6/0") << "mode " << mode;
    EXPECT_EQ(run.simulator->nextSequence(), 4) << "mode " << mode;
  }
}

TEST(Simulator, NotGateIgnoresItsMissingInput) {
  for (int32_t mode : {MODE_LATE, MODE_EARLY}) {
    SimulatedRun run("INPUT a 1 OUTPUT q 2 NOT 1 1 2\n", "H h INPUT a 0 0 INPUT a 2 1\n", mode);
    EXPECT_EQ(run.transitions(2), "1/1 3/0") << "mode " << mode;
  }
}

TEST(Simulator, ZeroDelayRingStopsWithAMessage) {
  SimulatedRun run("INPUT a 1 OUTPUT q 2 AND 0 1 3 2 NOT 0 2 3\n", "H h INPUT a 4 0 INPUT a 5 1\n",
          MODE_LATE, true);
  EXPECT_FALSE(run.complete);
  EXPECT_EQ(run.simulator->currentTime(), 5);
  EXPECT_EQ(run.err.str(),
            "Error:  zero-delay loop at time 5: wire 3 is on a loop of zero-delay gates that "
            "comes back to the same state every 4 events, so the time unit never ends; the "
            "simulation stops there.\n");
  // What was simulated until then is listed and recorded.
  EXPECT_NE(run.out.str().find("[  1, 5, 1,  1 ]"), std::string::npos);
  EXPECT_FALSE(run.history.transitions(2).empty());
}

// A ring of zero-delay inverters closed by a NAND: one change runs round
// it for ever. Rings of any length are caught a few laps after the watch
// starts, long before the bound on work.
TEST(Simulator, LongZeroDelayRingIsCaughtByItsRepeatingState) {
  for (int32_t length : {3, 101, 20001}) {
    std::string circuit = "INPUT enable 0 OUTPUT y 1 NAND 0 0 " + std::to_string(length) + " 1\n";
    for (int32_t w = 1; w < length; ++w) {
      circuit += "NOT 0 " + std::to_string(w) + " " + std::to_string(w + 1) + "\n";
    }
    SimulatedRun run(circuit, "H h INPUT enable 0 0 INPUT enable 3 1\n");
    EXPECT_FALSE(run.complete) << length;
    EXPECT_EQ(run.simulator->currentTime(), 3) << length;
    const std::string message = run.err.str();
    EXPECT_EQ(message.find("Error:  zero-delay loop at time 3: wire "), 0u) << message;
    // An odd ring (the NAND and an even number of inverters) repeats every
    // two laps.
    EXPECT_NE(message.find(" every " + std::to_string(2 * length) + " events"), std::string::npos)
        << message;
    EXPECT_LT(run.simulator->handledEvents(), 30 * int64_t{length} + 20000) << length;
  }
}

// 14 reconvergent stages (NOT and XOR of a wire with its own inverse) from
// input a (wire 0) to output z (wire 28), each doubling the glitches.
std::string glitchLadder() {
  std::string circuit = "INPUT a 0 OUTPUT z 28\n";
  for (int32_t stage = 0; stage < 14; ++stage) {
    const int32_t w = 2 * stage;
    circuit += "NOT 0 " + std::to_string(w) + " " + std::to_string(w + 1) + "\n";
    circuit += "XOR 0 " + std::to_string(w) + " " + std::to_string(w + 1) + " " +
               std::to_string(w + 2) + "\n";
  }
  return circuit;
}

// Glitches that double through the ladder make tens of thousands of events
// in one time unit: finite, so the run must end normally, with the last
// stage settled.
TEST(Simulator, FiniteGlitchBurstRunsToTheEnd) {
  const std::string circuit = glitchLadder();
  SimulatedRun run(circuit, "H h INPUT a 0 0 INPUT a 1 1\n");
  EXPECT_TRUE(run.complete) << run.err.str();
  EXPECT_EQ(run.err.str(), "");
  EXPECT_GT(run.simulator->handledEvents(), 40000);
  // x ^ ~x settles at 1 after each burst.
  EXPECT_EQ(run.history.valueAt(28, 1), HIGH);
}

// The same burst feeding 100 inverters of delay 30, with a change of the
// input at every time unit: each unit leaves 1.6 million events waiting for
// later ones, so that by the third unit more wait than the bound of a
// circuit this small allows, with and without the event list.
TEST(Simulator, EventsPilingUpForLaterTimesStopAtTheBound) {
  std::string circuit = glitchLadder();
  for (int32_t gate = 0; gate < 100; ++gate) circuit += "NOT 30 28 " + std::to_string(100 + gate) + "\n";
  std::string stimulus = "H h";
  for (int32_t time = 0; time <= 60; ++time) {
    stimulus += " INPUT a " + std::to_string(time) + " " + std::to_string(time % 2);
  }
  for (const bool listEvents : {false, true}) {
    SimulatedRun run(circuit, stimulus, MODE_LATE, listEvents);
    EXPECT_FALSE(run.complete) << listEvents;
    EXPECT_EQ(run.err.str().rfind("Error:  runaway events at time 2: more than 2000000 events are "
                                  "waiting, the bound for this circuit",
                                  0),
              0u)
        << run.err.str();
  }
}

TEST(Simulator, ZeroDelayLatchSettles) {
  // Cross-coupled NAND gates without delay settle; the run completes.
  SimulatedRun run("INPUT s 1 INPUT r 2 OUTPUT q 3 OUTPUT nq 4 NAND 0 1 4 3 NAND 0 2 3 4\n",
          "H h INPUT s 0 0 INPUT r 0 1 INPUT s 3 1 INPUT r 6 0 INPUT r 8 1\n");
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.simulator->value(3), LOW);
  EXPECT_EQ(run.simulator->value(4), HIGH);
}

TEST(Simulator, StateDigitOfEveryCode) {
  EXPECT_EQ(stateDigit(0), '0');
  EXPECT_EQ(stateDigit(6), '0');
  EXPECT_EQ(stateDigit(7), '1');
  EXPECT_EQ(stateDigit(10), '1');
  EXPECT_EQ(stateDigit(2), '2');
  EXPECT_EQ(stateDigit(14), '2');
  EXPECT_EQ(stateDigit(-5), '2');
}

}  // namespace
