#include "course/grading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "course/grade_report.h"
#include "course/reference_table.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

TEST(Grading, ResultsSurviveTheTripBetweenProcesses) {
  CircuitResult result;
  result.status = CircuitStatus::Error;
  result.passed = 3;
  result.failed = 2;
  result.reason = "zero-delay loop at time 2: wire 3 ...; 7: \"x\"";
  result.stopTime = 2;
  result.checks.push_back({4, "S", 12, '1', '0'});
  result.checks.push_back({9, std::string("a\0:;b", 5), 30, 'x', '1'});
  result.notReached = 7;
  result.columns.push_back({"LT", 1, 2, 3, "alice.txt has no output LT"});
  result.problems.push_back("p: 1;");
  result.warnings.push_back({"a.txt", 3, "unrecognized keyword \"ADN\", skipped"});
  result.warningsLeftOut = 4;
  result.notes.push_back("not a proof");
  CircuitResult back;
  ASSERT_TRUE(decodeResult(encodeResult(result), back));
  EXPECT_EQ(back.status, result.status);
  EXPECT_EQ(back.passed, 3);
  EXPECT_EQ(back.failed, 2);
  EXPECT_EQ(back.reason, result.reason);
  EXPECT_EQ(back.stopTime, 2);
  ASSERT_EQ(back.checks.size(), 2u);
  EXPECT_EQ(back.checks[1].wire, result.checks[1].wire);
  EXPECT_EQ(back.checks[1].got, '1');
  EXPECT_EQ(back.checks[0].expected, '1');
  EXPECT_EQ(back.notReached, 7);
  ASSERT_EQ(back.columns.size(), 1u);
  EXPECT_EQ(back.columns[0].problem, result.columns[0].problem);
  EXPECT_EQ(back.columns[0].notReached, 3);
  EXPECT_EQ(back.problems, result.problems);
  ASSERT_EQ(back.warnings.size(), 1u);
  EXPECT_EQ(back.warnings[0].line, 3);
  EXPECT_EQ(back.warnings[0].text, result.warnings[0].text);
  EXPECT_EQ(back.warningsLeftOut, 4);
  EXPECT_EQ(back.notes, result.notes);
}

// What a killed child leaves: any cut of a result, and bytes of no result.
TEST(Grading, CutOrForeignBytesAreNoResult) {
  CircuitResult result;
  result.status = CircuitStatus::Failed;
  result.checks.push_back({4, "S", 12, '1', '0'});
  const std::string bytes = encodeResult(result);
  CircuitResult back;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(decodeResult(bytes.substr(0, cut), back)) << cut;
  }
  for (const char* foreign : {"", "9;0;0;0:", "1;0;0;99999999999999999999:", "x", "1;0;0;0:-1;1;", "1;0;0;0:-1;0;extra"}) {
    EXPECT_FALSE(decodeResult(foreign, back)) << foreign;
  }
}

TEST(GradeReport, NamesAreEscapedForEachFormat) {
  struct Case {
    std::string name;
    std::string display;
    std::string json;
    std::string xml;
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt", "plain.txt", "plain.txt"},
      {"a \"b\" & <c>'", "a \"b\" & <c>'", "a \\\"b\\\" & <c>'", "a &quot;b&quot; &amp; &lt;c&gt;&apos;"},
      {"back\\slash", "back\\slash", "back\\\\slash", "back\\slash"},
      {"tab\tline\nend\x7f", "tab\\x09line\\x0aend\\x7f", "tab\\\\x09line\\\\x0aend\\\\x7f",
       "tab\\x09line\\x0aend\\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
      // Bytes that are no UTF-8: a lone byte, a cut sequence, an overlong
      // form, a surrogate.
      {"\xff", "\\xff", "\\\\xff", "\\xff"},
      {"\xc3", "\\xc3", "\\\\xc3", "\\xc3"},
      {"\xc0\xaf", "\\xc0\\xaf", "\\\\xc0\\\\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\\\xed\\\\xa0\\\\x80", "\\xed\\xa0\\x80"},
      // U+FFFE and U+FFFF: UTF-8, but no XML characters; U+FFFD is one.
      {"a\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "a\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd",
       "a\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "a\\xef\\xbf\\xbe\\xef\\xbf\\xbf\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayName(c.name), c.display) << c.name;
    EXPECT_EQ(jsonEscaped(displayName(c.name)), c.json) << c.name;
    EXPECT_EQ(xmlEscaped(displayName(c.name)), c.xml) << c.name;
  }
}

struct Case {
  Netlist netlist;
  std::vector<CircuitStatement> statements;
  std::vector<StimulusItem> items;
  std::string messages;
  Stimulus stimulus;
};

void readCaseText(const char* circuit, const char* stimulus, Case& c) {
  std::ostringstream err;
  ASSERT_TRUE(parseCircuit(circuit, "t.txt", c.netlist, err, &c.statements)) << err.str();
  ASSERT_TRUE(parseStimulus(stimulus, "t_v.txt", c.netlist, c.stimulus, err, &c.items)) << err.str();
  c.messages = err.str();
}

// A column the submission lacks is said about the submission, with the name
// that differs only in case, and as an input when the stimulus drives it.
TEST(Grading, MissingColumnsAreTheSubmissionsFault) {
  Case c;
  readCaseText("INPUT a 1\nINPUT lt 2\nOUTPUT Eq 3\nOUTPUT lt 4\nAND 1 1 2 3\n", "t v\n", c);
  struct Row {
    const char* column;
    bool isInput;
    const char* text;
  };
  const Row rows[] = {
      {"GT", false, "alice.txt has no output GT; the table expects it"},
      {"EQ", false, "alice.txt has no output EQ (it has Eq: names are case-sensitive); the table expects it"},
      {"A", true, "alice.txt has no input A (it has a: names are case-sensitive); the table and the stimulus expect it"},
      {"lt", false, "alice.txt names lt both input wire 2 and output wire 4; the table cannot tell which it means"},
      {"wire:9", false, "alice.txt has no wire 9; the table expects it"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(missingColumnText(row.column, c.netlist, "alice.txt", row.isInput), row.text);
  }
}

// A table with a column the circuit lacks still scores the others; the
// missing column's checks fail as one problem, and a run that stops counts
// the checks after the stop apart, listing none of them.
TEST(Grading, MissingColumnAndStoppedRunAreOneEntryEach) {
  Case c;
  readCaseText("INPUT a 1\nOUTPUT y 2\nNOT 1 1 2\nAND 0 1 5 6\nNOT 0 6 5\n",
               "t v\nINPUT a 0 0\nINPUT a 10 1\n", c);
  ExpectedTable table;
  std::vector<size_t> missing;
  std::ostringstream err;
  ASSERT_TRUE(parseExpectedTableFor("time y Z\n5 1 0\n8 1 -\n20 0 1\n", "e.txt", c.netlist, 60,
                                    table, missing, err)) << err.str();
  ASSERT_EQ(missing, std::vector<size_t>{1});
  std::ostringstream engine;
  const CircuitResult result = compareWithTable(c.netlist, c.stimulus, table, 0, 60, RunLimits{},
                                                false, false, engine, {"", "z.txt has no output Z"});
  EXPECT_EQ(result.status, CircuitStatus::Error);  // the ring starts at 10
  EXPECT_EQ(result.stopTime, 10);
  EXPECT_EQ(result.passed, 2);       // y at 5 and 8
  EXPECT_EQ(result.failed, 2);       // Z at 5 and 20
  EXPECT_EQ(result.notReached, 1);   // y at 20
  EXPECT_TRUE(result.checks.empty());
  EXPECT_EQ(result.problems, std::vector<std::string>{"z.txt has no output Z: 2 checks failed"});
}

// Reader warnings carry their file and line; a run of unknown words is one.
TEST(Grading, ReaderWarningsNameFileAndLine) {
  Case c;
  readCaseText("INPUT a 1\nOUTPUT y 2\nADN 1 1 2\nNOT 1 1 2\n",
               "t v\nINPUT a 0 0\nINPUT b 0 1\nINPUT b 5 1\nINPUT a -2 1\nJUNK\n", c);
  int64_t leftOut = -1;
  const std::vector<ReaderWarning> warnings =
      readerWarnings("t.txt", c.statements, "t_v.txt", c.items, c.messages, leftOut);
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0].file, "t.txt");
  EXPECT_EQ(warnings[0].line, 3);
  EXPECT_EQ(warnings[0].text, "unrecognized keyword \"ADN\", skipped with the words \"1 1 2\" after it");
  EXPECT_EQ(warnings[1].line, 3);
  EXPECT_EQ(warnings[1].text, "record for \"b\", which is no input of the circuit, skipped (and 1 more record of that name)");
  EXPECT_EQ(warnings[2].line, 5);
  EXPECT_NE(warnings[2].text.find("negative"), std::string::npos) << warnings[2].text;
  EXPECT_EQ(warnings[3].line, 6);
  EXPECT_EQ(leftOut, 0);
  EXPECT_TRUE(looksLikeVerilog("// x\nmodule m(input a);\nendmodule\n"));
  EXPECT_FALSE(looksLikeVerilog("INPUT module 1\nOUTPUT modules 2\nNOT 1 1 2\n"));
}

// A time unit with an event still pending is not settled, even when no
// value changes in it: the inverter of delay 15 answers the change at 0
// only after the next change at 10.
TEST(ReferenceTable, SettledTimesWaitForPendingEvents) {
  Case c;
  readCaseText("INPUT a 1\nOUTPUT y 2\nNOT 15 1 2\nNOT 1 1 3\nOUTPUT z 3\n",
               "t v\nINPUT a 0 0\nINPUT a 10 1\nINPUT a 40 0\n", c);
  EXPECT_EQ(settledTimes(c.netlist, c.stimulus, 0, 60), (std::vector<int32_t>{39, 60}));
  // A run that ends with an event beyond it has no settled last stretch.
  EXPECT_EQ(settledTimes(c.netlist, c.stimulus, 0, 50), (std::vector<int32_t>{39}));
}

// A table recorded from a run passes against that run, also in mode 1 and
// with events at the very times of the rows, and with or without settled
// evaluation.
TEST(ReferenceTable, RecordedTablePassesAgainstItsCircuit) {
  Case c;
  readCaseText("INPUT a 1\nINPUT b 2\nOUTPUT s 3\nOUTPUT c 4\nXOR 0 1 2 3\nAND 2 1 2 4\n"
               "NOT 1 3 5\nOUTPUT n 5\n",
               "t v\nINPUT a 0 0\nINPUT b 0 1\nINPUT a 3 1\nINPUT b 3 0\nINPUT b 7 1\n", c);
  for (const int32_t mode : {0, 1}) {
    RecordSettings settings;
    settings.mode = mode;
    settings.choice = RecordSettings::Choice::Every;
    settings.every = 1;
    std::vector<int32_t> times;
    std::string error;
    ASSERT_TRUE(chooseTimes(c.netlist, c.stimulus, settings, times, error)) << error;
    std::string text;
    ASSERT_TRUE(writeReferenceTable(c.netlist, c.stimulus, settings, times, text, error)) << error;
    // In mode 0 the values come from settled evaluation: the event loop's
    // table is the same.
    std::string loopText;
    settings.settledEvaluation = false;
    ASSERT_TRUE(writeReferenceTable(c.netlist, c.stimulus, settings, times, loopText, error)) << error;
    EXPECT_EQ(text, loopText);
    ExpectedTable table;
    std::ostringstream err;
    ASSERT_TRUE(parseExpectedTable(text, "r.txt", c.netlist, 60, table, err)) << err.str();
    std::ostringstream engine;
    const CircuitResult result = compareWithTable(c.netlist, c.stimulus, table, mode, 60, RunLimits{}, false, false, engine);
    EXPECT_EQ(result.status, CircuitStatus::Passed) << text;
    EXPECT_EQ(result.passed, 61 * 3);  // the outputs s, c and n
  }
}

}  // namespace
