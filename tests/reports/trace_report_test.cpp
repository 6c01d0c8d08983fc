#include "reports/trace_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The entries that `record` makes of the given stores on one wire.
std::vector<Transition> entriesOf(std::initializer_list<std::pair<LogicValue, int32_t>> stores) {
  History history(1);
  for (const auto& [value, time] : stores) history.record(0, value, time);
  const auto entries = history.transitions(0);
  return {entries.begin(), entries.end()};
}

std::string simple(const std::vector<Transition>& entries, int32_t endTime) {
  std::string line;
  appendSimpleTrace(line, entries, endTime);
  return line;
}

std::string detailed(const std::vector<Transition>& entries, int32_t endTime) {
  std::vector<Transition> completed;
  completeTransitions(entries, endTime, completed);
  std::string line;
  appendDetailedTrace(line, completed, endTime);
  return line;
}

std::string listOf(const std::vector<Transition>& entries) {
  std::string text;
  for (const Transition& t : entries) {
    text += '(';
    text += std::to_string(t.code);
    text += ',';
    text += std::to_string(t.time);
    text += ')';
  }
  return text;
}

std::string completedList(const std::vector<Transition>& entries, int32_t endTime) {
  std::vector<Transition> completed;
  completeTransitions(entries, endTime, completed);
  return listOf(completed);
}

TEST(TraceReport, DetailedAndSimpleTraceOfTheWorkedExample) {
  // 1 then 0 at time 3, then 1 at time 7.
  const std::vector<Transition> entries = entriesOf({{HIGH, 3}, {LOW, 3}, {HIGH, 7}});
  EXPECT_EQ(listOf(entries), "(4,3)(1,7)");
  EXPECT_EQ(simple(entries, 10), "xxx____----");
  EXPECT_EQ(detailed(entries, 10), "xxx;;;;----");
  EXPECT_EQ(completedList(entries, 10), "(2,0)(4,3)(1,7)(1,10)");
  // Completing a complete list changes nothing.
  std::vector<Transition> completed;
  completeTransitions(entries, 10, completed);
  EXPECT_EQ(completedList(completed, 10), "(2,0)(4,3)(1,7)(1,10)");
  EXPECT_EQ(detailed(completed, 10), "xxx;;;;----");
}

TEST(TraceReport, ThreeValuesAtOneTimeUnit) {
  const std::vector<Transition> entries =
      entriesOf({{LOW, 2}, {HIGH, 5}, {LOW, 5}, {HIGH, 5}, {LOW, 9}});
  EXPECT_EQ(simple(entries, 12), "xx___----____");
  EXPECT_EQ(detailed(entries, 12), "xx___MMMM____");
}

// How lists of every shape are completed and drawn.
TEST(TraceReport, CompletionTable) {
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
    EXPECT_EQ(detailed(c.before, c.endTime), c.line) << c.after;
    EXPECT_EQ(completedList(c.before, c.endTime), c.after);
  }
}

TEST(TraceReport, SimpleTraceContinuesTheLastValue) {
  EXPECT_EQ(simple({}, 4), "xxxxx");
  EXPECT_EQ(simple(entriesOf({{LOW, 0}, {HIGH, 2}}), 6), "__-----");
}

TEST(TraceReport, TraceCharacters) {
  std::string all;
  for (TraceCode code = -1; code <= 15; ++code) all += traceCodeChar(code);
  EXPECT_EQ(all, "?_-x,;.w:^~M*Xvm?");
}

TEST(TraceReport, TimeAxis) {
  std::ostringstream out;
  printTimeAxis(23, 3, out);
  EXPECT_EQ(out.str(), "     0    5    0    5    0   \n");
  std::ostringstream narrow;
  printTimeAxis(0, 0, narrow);
  EXPECT_EQ(narrow.str(), "   0\n");
}

TEST(TraceReport, EndTimeIsAtMostTheLastSimulatedTime) {
  EXPECT_EQ(reportEndTime(0), 0);
  EXPECT_EQ(reportEndTime(60), 60);
  EXPECT_EQ(reportEndTime(62), 60);
  EXPECT_EQ(reportEndTime(2000, 1000), 1000);
}

// The whole small report: a recorded 0 at 0 and 1 at 2, out 0 at 3, time 6.
TEST(TraceReport, WholeReport) {
  Netlist netlist;
  netlist.ensureWire(1, "a");
  netlist.ensureWire(2, "out");
  netlist.setInput("a", 1);
  netlist.setOutput("out", 2);
  netlist.finish();
  History history(netlist.indexCount());
  history.record(1, LOW, 0);
  history.record(1, HIGH, 2);
  history.record(2, LOW, 3);
  const std::string traces = "  a: __-----\n\nout: xxx____\n\n     0    5 \n";
  std::ostringstream plain;
  printTraces(netlist, history, 0, 6, plain);
  EXPECT_EQ(plain.str(), "\nWire traces:\n" + traces);
  std::ostringstream withLegend;
  printTraces(netlist, history, PRINT_DETAILED, 6, withLegend);
  EXPECT_EQ(withLegend.str(), "\nDetailed wire traces:\n" + traces +
                                  "\nLegend:\n"
                                  "             Low    High  Undef  Multi\n"
                                  "Low:    _     ,      ;      .      w\n"
                                  "High:   -     :      ^      ~      M\n"
                                  "Undef:  x     *      X      v      m\n"
                                  "Unkwn:  ?\n");
}

TEST(TraceReport, InternalWiresWithoutNamesAndWideNumbers) {
  Netlist netlist;
  netlist.ensureWire(3, "");
  netlist.ensureWire(1234, "");
  netlist.ensureWire(7, "q");
  netlist.setOutput("q", 7);
  netlist.finish();
  std::ostringstream out;
  printTraces(netlist, History(netlist.indexCount()), PRINT_INTERNAL, 0, out);
  EXPECT_EQ(out.str(),
            "\nWire traces w/internal:\n"
            "3: x\n\n"
            "1234: x\n\n"
            "q: x\n\n"
            "   0\n");
}

}  // namespace
