// The gate-level flip-flops and latches of lowering, simulated by the
// engine: they capture on the edge only, hold otherwise, obey their
// asynchronous inputs and power-on, and take their time through their gates.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/simulator.h"
#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/description_writer.h"

namespace {

// Imports a BLIF text, lowers it, simulates it with `stimulus` (records
// "INPUT name time value", the power-on pulse added when there is one) up to
// time 60 and answers the value of a named wire at the end of a time unit.
class StorageRun {
 public:
  StorageRun(std::string_view blif, std::string_view stimulus, const DelayOptions& delays = {},
             const StorageOptions& storage = {}) {
    std::ostringstream messages;
    ImportedNetlist imported;
    EXPECT_TRUE(parseBlif(blif, "t.blif", imported, messages)) << messages.str();
    EXPECT_TRUE(lowerNetlist(imported, delays, "t.blif", lowered, messages, storage))
        << messages.str();
    std::ostringstream description;
    writeDescription(lowered, description);
    std::string records = "STIMULUS t\n";
    if (lowered.powerOn.wire >= 0) {
      records += "INPUT " + lowered.powerOn.name + " 0 1\nINPUT " + lowered.powerOn.name + " " +
                 std::to_string(lowered.powerOn.end) + " 0\n";
    }
    records.append(stimulus);
    EXPECT_TRUE(parseCircuit(description.str(), "t.txt", netlist_, messages));
    EXPECT_TRUE(parseStimulus(records, "t_v.txt", netlist_, stimulus_, messages));
    EXPECT_EQ(messages.str(), "");
    Simulator simulator(netlist_, SimulationSettings{MODE_LATE, MAX_TIME, false});
    simulator.schedule(stimulus_);
    history_ = History(netlist_.slotCount());
    std::ostringstream out;
    EXPECT_TRUE(simulator.run(history_, out, messages)) << messages.str();
  }

  // The value of output `name` at the end of time unit `time`: '0', '1' or 'x'.
  char at(std::string_view name, int32_t time) const {
    int32_t wire = -1;
    for (const NamedWire& output : lowered.outputs) {
      if (output.name == name) wire = output.wire;
    }
    EXPECT_GE(wire, 0) << name;
    LogicValue value = UNDEFINED;
    for (const Transition& t : history_.transitions(wire)) {
      if (t.time <= time) value = finalValue(t.code);
    }
    return value == LOW ? '0' : value == HIGH ? '1' : 'x';
  }

  // The values of `name` at the times `times`, as a string of '0', '1', 'x'.
  std::string trace(std::string_view name, std::initializer_list<int32_t> times) const {
    std::string text;
    for (const int32_t time : times) text += at(name, time);
    return text;
  }

  LoweredNetlist lowered;

 private:
  Netlist netlist_;
  Stimulus stimulus_;
  History history_;
};

// A clock that rises at 10, 30, 50 and falls at 20, 40; d changes away
// from the edges.
constexpr const char* kClockAndData =
    "INPUT c 0 0 INPUT c 10 1 INPUT c 20 0 INPUT c 30 1 INPUT c 40 0 INPUT c 50 1\n"
    "INPUT d 0 0 INPUT d 12 1 INPUT d 22 0 INPUT d 42 1\n";
// Sampled after each clock change has passed through the gates.
constexpr std::initializer_list<int32_t> kSamples = {8, 18, 28, 38, 48, 58};

TEST(StorageModels, FlipFlopsCaptureOnTheirEdgeOnlyAndLatchesFollowWhileOpen) {
  const struct {
    const char* type;
    const char* expected;  // at 8, 18, 28, 38, 48, 58
  } cases[] = {
      // Rising edges at 10 (d 0), 30 (d 0), 50 (d 1); x before the first,
      // and d's 1 from 12 to 22 passes by.
      {"re", "x00001"},
      // Falling edges at 20 (d 1) and 40 (d 0).
      {"fe", "xx1100"},
      // Open while c is 1 (10-20, 30-40, 50-): follows d then, holds after.
      {"ah", "x11001"},
      // Open while c is 0 (0-10, 20-30, 40-50).
      {"al", "000011"},
  };
  for (const auto& c : cases) {
    const std::string blif = std::string(".inputs d c\n.outputs q\n.latch d q ") + c.type + " c\n";
    StorageRun run(blif, kClockAndData);
    EXPECT_EQ(run.trace("q", kSamples), c.expected) << c.type;
  }
}

TEST(StorageModels, ARisingEdgeFlipFlopTogglesThroughItsInverter) {
  // q toggles at every rising edge once the power-on pulse has reset it.
  StorageRun run(".inputs c\n.outputs q\n.names q n\n0 1\n.latch n q re c 0\n",
                 "INPUT c 0 0 INPUT c 10 1 INPUT c 20 0 INPUT c 30 1 INPUT c 40 0 INPUT c 50 1\n");
  EXPECT_EQ(run.trace("q", {2, 8, 18, 28, 38, 48, 58}), "x011001");
}

TEST(StorageModels, ClockToOutputTakesTwoOrThreeGateDelays) {
  // A rising edge with d high: n2 falls, then Q rises, two NANDs after the
  // edge; with d low: n3 falls, Qn rises, Q falls, three. A falling edge's
  // flip-flop adds its clock's inverter.
  for (const int32_t delay : {1, 3}) {
    DelayOptions delays;
    delays.delay = delay;
    StorageRun rising(".inputs d c\n.outputs q\n.latch d q re c 0\n",
                      "INPUT c 0 0 INPUT d 0 1 INPUT c 30 1\n", delays);
    EXPECT_EQ(rising.at("q", 30 + 2 * delay - 1), '0') << delay;
    EXPECT_EQ(rising.at("q", 30 + 2 * delay), '1') << delay;
    StorageRun falling(".inputs d c\n.outputs q\n.latch d q fe c 0\n",
                       "INPUT c 0 1 INPUT d 0 1 INPUT c 30 0\n", delays);
    EXPECT_EQ(falling.at("q", 30 + 3 * delay - 1), '0') << delay;
    EXPECT_EQ(falling.at("q", 30 + 3 * delay), '1') << delay;
    StorageRun low(".inputs d c\n.outputs q\n.latch d q re c 1\n",
                   "INPUT c 0 0 INPUT d 0 0 INPUT c 30 1\n", delays);
    EXPECT_EQ(low.at("q", 30 + 3 * delay - 1), '1') << delay;
    EXPECT_EQ(low.at("q", 30 + 3 * delay), '0') << delay;
  }
}

TEST(StorageModels, AsynchronousInputsActAtOnceAndResetWinsOverSet) {
  // Cells with a reset R (low active, to 0), a set (high active, to 1),
  // and both; the clock stays low, so only the asynchronous inputs act.
  const struct {
    const char* cell;
    const char* stimulus;
    const char* expected;  // at 8, 18, 28, 38, 48, 58
  } cases[] = {
      {"$_DFF_PN0_ C=c D=d Q=q R=r", "INPUT r 0 1 INPUT r 10 0 INPUT r 20 1", "x00000"},
      {"$_DFF_PP1_ C=c D=d Q=q R=r", "INPUT r 0 0 INPUT r 10 1 INPUT r 20 0", "x11111"},
      {"$_DFFSR_PPP_ C=c D=d Q=q R=r S=s",
       "INPUT r 0 0 INPUT s 0 0 INPUT s 10 1 INPUT s 20 0 INPUT r 30 1 INPUT r 40 0 "
       "INPUT s 30 1 INPUT s 50 0",
       "x11011"},  // both at 38: the reset wins; the set alone again at 48
      {"$_DLATCH_P_ E=c D=d Q=q", "", "xxxxxx"},
      {"$_DLATCH_PN1_ E=c D=d Q=q R=r", "INPUT r 0 1 INPUT r 10 0 INPUT r 20 1", "x11111"},
  };
  for (const auto& c : cases) {
    const std::string blif = std::string(".inputs d c r s\n.outputs q\n.subckt ") + c.cell + "\n";
    StorageRun run(blif, std::string("INPUT c 0 0 INPUT d 0 0 ") + c.stimulus + "\n");
    EXPECT_EQ(run.trace("q", kSamples), c.expected) << c.cell;
  }
}

TEST(StorageModels, PowerOnSetsTheInitialValueWhateverTheClockDoes) {
  const struct {
    const char* latch;
    StorageOptions options;
    const char* expected;  // at 8, 18, 28, 38, 48, 58
  } cases[] = {
      // The rising edge at 2 comes while the power-on pulse lasts, with d
      // still x: only the pulse gives q a value, which it holds until the
      // rising edge at 30 captures d = 1.
      {".latch d q re c 0", {}, "000111"},
      {".latch d q re c 1", {}, "111111"},
      {".latch d q re c 2", {}, "xxx111"},
      {".latch d q re c 3", {"clock", false, 0, "power_on"}, "000111"},
      {".latch d q re c 0", {"clock", false, 1, "power_on"}, "111111"},
  };
  for (const auto& c : cases) {
    const std::string blif = std::string(".inputs d c\n.outputs q\n") + c.latch + "\n";
    StorageRun run(blif, "INPUT c 0 0 INPUT c 2 1 INPUT c 20 0 INPUT c 30 1 INPUT d 25 1\n", {},
                   c.options);
    EXPECT_EQ(run.trace("q", kSamples), c.expected) << c.latch << " init " << c.options.init;
  }
}

}  // namespace
