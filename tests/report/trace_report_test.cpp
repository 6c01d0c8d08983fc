/*
 * Checks the printed wire traces, in which each character stands for one time unit from 0 to the
 * end time inclusive. Values are recorded into a history, where several stores at one time fold
 * into a single code; the simple trace shows just the final value, the detailed trace the code's
 * own character. The detailed trace also completes the stored list, so the tests look at the list
 * as well as the line. Later tests cover the time axis, the end time and whole reports built from
 * a circuit.
 */
#include "report/trace_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Goes through record() so that stores at the same time are folded as in real use; the order of
// the stores therefore matters.
WireHistory historyOf(std::initializer_list<std::pair<LogicValue, int32_t>> stores) {
  WireHistory history;
  for (const auto& [value, time] : stores) history.record(value, time);
  return history;
}

std::string simple(const WireHistory& history, int32_t endTime) {
  std::string line;
  history.printSimpleTrace(line, endTime);
  return line;
}

// Takes the history by non-const reference because printing a detailed trace may add entries to
// it.
std::string detailed(WireHistory& history, int32_t endTime) {
  std::string line;
  history.printDetailedTrace(line, endTime);
  return line;
}

std::string listOf(const WireHistory& history) {
  std::string text;
  for (const Transition& t : history.transitions) {
    text += '(';
    text += std::to_string(t.code);
    text += ',';
    text += std::to_string(t.time);
    text += ')';
  }
  return text;
}

TEST(TraceReport, DetailedTraceCompletesTheListInPlace) {
  // 1 then 0 at time 3, then 1 at time 7.
  WireHistory history = historyOf({{HIGH, 3}, {LOW, 3}, {HIGH, 7}});
  EXPECT_EQ(simple(history, 10), "xxx____----");
  // HIGH and then LOW at time 3 became the one code 4, "low after high". The simple trace draws it
  // as "_" and has left the list as it was.
  EXPECT_EQ(listOf(history), "(4,3)(1,7)");
  EXPECT_EQ(detailed(history, 10), "xxx;;;;----");
  // An undefined entry was put in front, since nothing was known before time 3, and the last code
  // was repeated at end time 10.
  EXPECT_EQ(listOf(history), "(2,0)(4,3)(1,7)(1,10)");
  // Completing a complete list changes nothing.
  EXPECT_EQ(detailed(history, 10), "xxx;;;;----");
  EXPECT_EQ(listOf(history), "(2,0)(4,3)(1,7)(1,10)");
}

TEST(TraceReport, ThreeValuesAtOneTimeUnit) {
  // Three stores at time 5 that end in HIGH give the "M" code, which is repeated until the next
  // transition at time 9. The simple trace draws the same stretch as "-".
  WireHistory history = historyOf({{LOW, 2}, {HIGH, 5}, {LOW, 5}, {HIGH, 5}, {LOW, 9}});
  EXPECT_EQ(simple(history, 12), "xx___----____");
  EXPECT_EQ(detailed(history, 12), "xx___MMMM____");
}

// How step 1 completes lists of every shape.
TEST(TraceReport, CompletionTable) {
  // The lists are set directly, bypassing record(). An entry (2,0) goes in front when nothing
  // stands at time 0, and the last code is repeated at the end time unless an entry is already
  // there. The list ends up with at least two entries, which is why {1, 0} with end time 0 is
  // doubled while {0, 2} with end time 2 gains just the front entry.
  const struct {
    std::vector<Transition> before;
    int32_t endTime;
    const char* after;
    const char* line;
  } cases[] = {
      {{}, 3, "(2,0)(2,3)", "xxxx"},
      {{{1, 0}}, 0, "(1,0)(1,0)", "-"},
      {{{1, 0}}, 2, "(1,0)(1,2)", "---"},
      {{{0, 2}}, 2, "(2,0)(0,2)", "xx_"},
      {{{0, 2}}, 4, "(2,0)(0,2)(0,4)", "xx___"},
      {{{0, 0}, {1, 4}}, 4, "(0,0)(1,4)", "____-"},
      {{{0, 1}, {3, 2}}, 5, "(2,0)(0,1)(3,2)(3,5)", "x_,,,,"},
  };
  for (const auto& c : cases) {
    WireHistory history;
    history.transitions = c.before;
    EXPECT_EQ(detailed(history, c.endTime), c.line) << c.after;
    EXPECT_EQ(listOf(history), c.after);
  }
}

TEST(TraceReport, SimpleTraceContinuesTheLastValue) {
  EXPECT_EQ(simple(WireHistory(), 4), "xxxxx");
  EXPECT_EQ(simple(historyOf({{LOW, 0}, {HIGH, 2}}), 6), "__-----");
}

TEST(TraceReport, TraceCharacters) {
  std::string all;
  // The codes run from one below the valid range to one above it, and both ends give "?".
  // Character k of the string belongs to code k - 1, so code 4 is the ";" at index 5.
  for (TraceCode code = -1; code <= 15; ++code) all += traceCodeChar(code);
  EXPECT_EQ(all, "?_-x,;.w:^~M*Xvm?");
}

TEST(TraceReport, TimeAxis) {
  std::ostringstream out;
  // The name width 3 plus two places for ": " gives five spaces, then 24 columns for times 0 to
  // 23, with the last digit of the time at each multiple of five. A width of 0 is still indented
  // by three, as for a one-letter name.
  printTimeAxis(23, 3, out);
  EXPECT_EQ(out.str(), "     0    5    0    5    0   \n");
  std::ostringstream narrow;
  printTimeAxis(0, 0, narrow);
  EXPECT_EQ(narrow.str(), "   0\n");
}

TEST(TraceReport, EndTimeIsAtMostMaxTime) {
  EXPECT_EQ(reportEndTime(0), 0);
  EXPECT_EQ(reportEndTime(60), 60);
  EXPECT_EQ(reportEndTime(62), 60);
}

// The whole small report: a recorded 0 at 0 and 1 at 2, out 0 at 3, time 6.
TEST(TraceReport, WholeReport) {
  // No wire takes two values at one time, so both modes print the same trace lines and differ only
  // in the heading and the legend. The circuit is built anew for each mode, as a detailed print
  // may change its histories.
  for (int32_t flags : {0, PRINT_DETAILED}) {
    Circuit circuit(MODE_LATE, flags);
    circuit.ensureWire(1, "a");
    circuit.ensureWire(2, "out");
    circuit.inputs["a"] = circuit.wires[1].wire;
    circuit.outputs["out"] = circuit.wires[2].wire;
    circuit.wires[1].history->record(LOW, 0);
    circuit.wires[1].history->record(HIGH, 2);
    circuit.wires[2].history->record(LOW, 3);
    circuit.currentTime = 6;
    std::ostringstream out;
    circuit.printTraces(out);
    const std::string traces = "  a: __-----\n\nout: xxx____\n\n     0    5 \n";
    if (flags == 0) {
      EXPECT_EQ(out.str(), "\nWire traces:\n" + traces);
    } else {
      EXPECT_EQ(out.str(), "\nDetailed wire traces:\n" + traces +
                               "\nLegend:\n"
                               "             Low    High  Undef  Multi\n"
                               "Low:    _     ,      ;      .      w\n"
                               "High:   -     :      ^      ~      M\n"
                               "Undef:  x     *      X      v      m\n"
                               "Unkwn:  ?\n");
    }
  }
}

TEST(TraceReport, InternalWiresWithoutNamesAndWideNumbers) {
  Circuit circuit(MODE_LATE, PRINT_INTERNAL);
  circuit.ensureWire(3, "");
  circuit.ensureWire(1234, "");
  circuit.ensureWire(7, "q");
  circuit.outputs["q"] = circuit.wires[7].wire;
  std::ostringstream out;
  circuit.printTraces(out);
  // Unnamed wires come first, in order of number, and the output follows although its wire 7 lies
  // between them. Numbers do not widen the name column: the axis is indented for "q", not for
  // "1234".
  EXPECT_EQ(out.str(),
            "\nWire traces w/internal:\n"
            "3: x\n\n"
            "1234: x\n\n"
            "q: x\n\n"
            "   0\n");
}

}  // namespace
