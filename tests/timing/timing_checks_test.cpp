// The timing checks of a run, on circuits of one storage cell: each kind of
// violation with its exact message, the order of events within a time unit,
// and the cap on the lines written.

#include "timing/timing_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/simulator.h"
#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"

namespace {

// A circuit of the cells of `cellLines` (BLIF) on inputs d, c, r and s, every
// gate of delay 1, imported and read back as the companions read it.
class Circuit {
 public:
  explicit Circuit(const std::string& cellLines, const std::string& outputs = "q") {
    std::ostringstream messages;
    ImportedNetlist imported;
    const std::string blif = ".inputs d c r s\n.outputs " + outputs + "\n" + cellLines + "\n";
    EXPECT_TRUE(parseBlif(blif, "t.blif", imported, messages)) << messages.str();
    EXPECT_TRUE(lowerNetlist(imported, DelayOptions{}, "t.blif", lowered_, messages))
        << messages.str();
    std::ostringstream description;
    writeDescription(lowered_, description);
    EXPECT_TRUE(parseCircuit(description.str(), "t.txt", netlist_, messages)) << messages.str();
    std::ostringstream cells;
    writeCellMap(lowered_.cells, "test", cells);
    EXPECT_TRUE(parseCellMap(cells.str(), "t.cells", map_, messages)) << messages.str();
    EXPECT_TRUE(checkCellMap(map_, netlist_, "t.cells", messages)) << messages.str();
  }

  // Runs `stimulus` (lines "INPUT NAME TIME VALUE", in their order at equal
  // times, after the power-on pulse of a cell with a value at power-on) to
  // `until` and returns the violations' texts, in order.
  std::vector<std::string> violations(const std::string& stimulus, int32_t until = 200) {
    std::string text = "STIMULUS t\n";
    if (lowered_.powerOn.wire >= 0) {
      text += "INPUT " + lowered_.powerOn.name + " 0 1\nINPUT " + lowered_.powerOn.name + " " +
              std::to_string(lowered_.powerOn.end) + " 0\n";
    }
    text += stimulus;
    Stimulus parsed;
    std::ostringstream messages;
    EXPECT_TRUE(parseStimulus(text, "t_v.txt", netlist_, parsed, messages)) << messages.str();
    struct None final : ChangeListener {
      void record(int32_t, LogicValue, int32_t) override {}
    } none;
    CellTimingLibrary library(MODE_LATE);
    TimingChecker checker(netlist_, map_.cells, library, &none);
    Simulator simulator(netlist_, {MODE_LATE, until, false, nullptr});
    simulator.schedule(parsed);
    std::ostringstream out;
    EXPECT_TRUE(simulator.run(checker, out, messages)) << messages.str();
    checker.finish(until);
    std::vector<std::string> texts;
    for (const TimingViolation& v : checker.violations()) {
      texts.push_back(describeViolation(checker, netlist_, v));
    }
    lines_.str("");
    writeTimingViolations(lines_, "t.txt", checker, netlist_);
    return texts;
  }
  // What writeTimingViolations wrote after the last run.
  std::string lines() const { return lines_.str(); }

 private:
  LoweredNetlist lowered_;
  Netlist netlist_;
  CellMap map_;
  std::ostringstream lines_;
};

// A clock of period 20 on c from time 0 (low first): rising edges at 10,
// 30, 50, ..., up to `until`.
std::string clockOn(int32_t until = 200, int32_t period = 20) {
  std::string text;
  for (int32_t t = 0; t <= until; t += period / 2) {
    text += "INPUT c " + std::to_string(t) + " " + std::to_string((t / (period / 2)) % 2) + "\n";
  }
  return text;
}

std::string at(const std::string& name, int32_t time, int value) {
  return "INPUT " + name + " " + std::to_string(time) + " " + std::to_string(value) + "\n";
}

struct Case {
  const char* what;
  const char* cell;
  std::string stimulus;
  std::vector<std::string> expected;
};

}  // namespace

// With every delay 1: a rising flip-flop has setup 3 and hold 2, clock to Q
// 3, and needs its clock 3 units high and 3 low.
TEST(TimingChecks, EachKindOfViolationWithItsMessage) {
  const char* const kRising = ".latch d q re c 0";
  const Case cases[] = {
      {"D settled long before each edge", kRising, at("d", 0, 1) + clockOn() + at("d", 75, 0), {}},
      {"D 3 before the edge: the setup itself", kRising, at("d", 0, 0) + clockOn() + at("d", 47, 1), {}},
      {"D 2 before the edge", kRising, at("d", 0, 0) + clockOn() + at("d", 48, 1),
       {"setup at q: D changed at 48, 2 before the rising edge of c at 50 (setup 3)"}},
      {"D in the edge's unit, its event before the clock's", kRising,
       at("d", 0, 0) + clockOn(40) + at("d", 50, 1) + at("c", 50, 1) + at("c", 60, 0),
       {"setup at q: D changed at 50, 0 before the rising edge of c at 50 (setup 3)"}},
      {"D in the edge's unit, its event after the clock's", kRising,
       at("d", 0, 0) + clockOn(40) + at("c", 50, 1) + at("d", 50, 1) + at("c", 60, 0),
       {"hold at q: D changed at 50, 0 after the rising edge of c at 50 (hold 2)"}},
      {"D 1 after the edge", kRising, at("d", 0, 0) + clockOn() + at("d", 51, 1),
       {"hold at q: D changed at 51, 1 after the rising edge of c at 50 (hold 2)"}},
      {"D 2 after the edge: the hold itself", kRising, at("d", 0, 0) + clockOn() + at("d", 52, 1), {}},
      {"a falling edge", ".latch d q fe c 0", at("d", 0, 0) + clockOn() + at("d", 59, 1),
       {"setup at q: D changed at 59, 1 before the falling edge of c at 60 (setup 2)"}},
      {"a latch open high, at its closing edge", ".latch d q ah c 0",
       at("d", 0, 0) + clockOn() + at("d", 58, 1),
       {"setup at q: D changed at 58, 2 before the falling edge of c at 60 (setup 4)"}},
      {"a short high pulse", kRising, at("d", 0, 0) + at("c", 0, 0) + at("c", 10, 1) + at("c", 12, 0),
       {"pulse width at q: c high for 2, from 10 to 12 (minimum 3)"}},
      {"a short low pulse", kRising, at("d", 0, 0) + at("c", 0, 0) + at("c", 10, 1) + at("c", 20, 0) +
           at("c", 22, 1) + at("c", 40, 0),
       {"pulse width at q: c low for 2, from 20 to 22 (minimum 3)"}},
      {"reset released 1 before the edge", ".subckt $_DFF_PP0_ C=c D=d Q=q R=r",
       at("d", 0, 1) + at("r", 0, 1) + clockOn() + at("r", 49, 0),
       {"recovery at q: reset released at 49, 1 before the rising edge of c at 50 (recovery 3)"}},
      {"reset released in the edge's unit after the clock", ".subckt $_DFF_PP0_ C=c D=d Q=q R=r",
       at("d", 0, 1) + at("r", 0, 1) + clockOn(40) + at("c", 50, 1) + at("r", 50, 0) + at("c", 60, 0),
       {"removal at q: reset released at 50, 0 after the rising edge of c at 50 (removal 1)"}},
      {"a short reset pulse", ".subckt $_DFF_PP0_ C=c D=d Q=q R=r",
       at("d", 0, 1) + at("r", 0, 1) + at("r", 5, 0) + clockOn() + at("r", 63, 1) + at("r", 64, 0),
       {"pulse width at q: reset high for 1, from 63 to 64 (minimum 3)"}},
      {"no setup or hold while the reset holds the cell", ".subckt $_DFF_PP0_ C=c D=d Q=q R=r",
       at("d", 0, 0) + at("r", 0, 1) + clockOn() + at("d", 49, 1) + at("d", 51, 0), {}},
      {"D never 0 or 1: Q x to the end", ".latch d q re c", clockOn(),
       {"x after power-on at q: Q x from power-on to the end of the run at 200, through 10 "
        "rising edges of c from 10"}},
      {"no edge: not x after power-on", ".latch d q re c", at("c", 0, 0), {}},
      {"a clock that began high: a short low pulse, and D too late", kRising,
       at("d", 0, 1) + at("c", 0, 1) + at("c", 1, 0) + at("c", 2, 1) + at("c", 40, 0),
       {"pulse width at q: c low for 1, from 1 to 2 (minimum 3)",
        "setup at q: D changed at 0, 2 before the rising edge of c at 2 (setup 3)"}},
  };
  for (const Case& c : cases) {
    Circuit circuit(c.cell);
    EXPECT_EQ(circuit.violations(c.stimulus), c.expected) << c.what;
  }
}

// A clock of period 4 is too fast on every pulse: 20 lines, then the count.
TEST(TimingChecks, AtMostTwentyLinesThenTheCount) {
  Circuit circuit(".latch d q re c 0");
  const std::vector<std::string> all = circuit.violations(at("d", 0, 0) + clockOn(200, 4));
  std::istringstream lines(circuit.lines());
  std::vector<std::string> written;
  for (std::string line; std::getline(lines, line);) written.push_back(line);
  ASSERT_EQ(written.size(), 21u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(written[i], "t.txt: timing violation: " + all[i]);
  EXPECT_EQ(written[20], "t.txt: " + std::to_string(all.size()) +
                             " timing violations, the first 20 shown: 1 setup, 99 pulse width");
}

// A cell whose model cannot be timed (its D is its own Q) is left out, with
// one note that says why.
TEST(TimingChecks, AnUntimedCellIsNamedOnce) {
  Circuit circuit(".latch q q re c\n.latch d p re c", "q p");
  const std::vector<std::string> all = circuit.violations(at("d", 0, 0) + clockOn(40, 4));
  EXPECT_EQ(all.size(), 20u);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const std::string& v) {
    return v.find(" at p: ") != std::string::npos;
  }));
  std::istringstream lines(circuit.lines());
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first,
            "t.txt: note: 1 cell not checked for timing: a model could not be timed (q: its pins "
            "and gates do not form the model)");
}
