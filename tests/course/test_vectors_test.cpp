#include "course/test_vectors.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "course/grading.h"
#include "reading/circuit_reader.h"

namespace {

TestVectors read(std::string_view text, VectorFormat format) {
  TestVectors vectors;
  std::string error;
  EXPECT_TRUE(parseTestVectors(text, "t.txt", format, vectors, error)) << error;
  return vectors;
}

// Every number form of Logisim-evolution's files, for a column 4 bits wide.
TEST(TestVectors, LogisimValuesInEveryForm) {
  struct Case {
    const char* text;
    uint64_t value;
    uint64_t dontCare;
  };
  const Case cases[] = {
      {"1010", 10, 0},   {"10", 10, 0},      {"-1", 15, 0},      {"-8", 8, 0},
      {"0xa", 10, 0},    {"0x0A", 10, 0},    {"0o12", 10, 0},    {"0b1010", 10, 0},
      {"1_010", 10, 0},  {"10x1", 9, 2},     {"0xx", 0, 15},     {"0", 0, 0},
  };
  for (const Case& c : cases) {
    const TestVectors vectors = read(std::string("A[4]\n") + c.text + "\n", VectorFormat::Logisim);
    ASSERT_EQ(vectors.tests.size(), 1u) << c.text;
    EXPECT_EQ(vectors.tests[0].cells[0].value, c.value) << c.text;
    EXPECT_EQ(vectors.tests[0].cells[0].dontCare, c.dontCare) << c.text;
  }
  const TestVectors special = read("A B\n<DC> <FLOAT>\n", VectorFormat::Logisim);
  EXPECT_EQ(special.tests[0].cells[0].kind, VectorCell::Kind::DontCare);
  EXPECT_EQ(special.tests[0].cells[1].kind, VectorCell::Kind::Float);
}

// Malformed files name the file, the line and the column of the fault.
TEST(TestVectors, MalformedFilesNameLineAndColumn) {
  struct Case {
    VectorFormat format;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {VectorFormat::Logisim, "# only a comment\n", "t.txt: the file has no header line (the names of the pins)"},
      {VectorFormat::Logisim, "A B\n", "t.txt:1:1: the file has no test after its header"},
      {VectorFormat::Logisim, "A B\n0 1 1\n", "t.txt:2:1: the test has 3 values for 2 columns"},
      {VectorFormat::Logisim, "A[4] B\n  0x1g 1\n", "t.txt:2:3: value \"0x1g\" in column \"A[4]\" is not hex (a digit or x after 0x, 0o or 0b)"},
      {VectorFormat::Logisim, "A[4]\n16\n", "t.txt:2:1: value \"16\" in column \"A[4]\" does not fit in 4 bits"},
      {VectorFormat::Logisim, "A[4]\n-9\n", "t.txt:2:1: value \"-9\" in column \"A[4]\" does not fit in 4 bits"},
      {VectorFormat::Logisim, "A[4]\n0x1f\n", "t.txt:2:1: value \"0x1f\" in column \"A[4]\" does not fit in 4 bits"},
      {VectorFormat::Logisim, "A[4]\n010\n", "t.txt:2:1: value \"010\" in column \"A[4]\" is none of binary of 4 digits, 0x hex, 0o octal, 0b binary or decimal"},
      {VectorFormat::Logisim, "A B[65]\n", "t.txt:1:3: column \"B[65]\" is 65 bits wide; at most 64 are read"},
      {VectorFormat::Logisim, "A B[x]\n", "t.txt:1:3: column \"B[x]\" is no pin name NAME or NAME[WIDTH]"},
      {VectorFormat::Logisim, "A A[2]\n", "t.txt:1:3: pin \"A\" is named twice"},
      {VectorFormat::Logisim, "A <seq>\n0 -1\n", "t.txt:2:3: value \"-1\" of <seq> is no whole number from 0 up"},
      {VectorFormat::Logisim, "A\n\x1b[31m\n", "t.txt:2:1: value \"\\x1b[31m\" in column \"A\" is none of binary of 1 digits, 0x hex, 0o octal, 0b binary or decimal"},
      {VectorFormat::Digital, "A Y\n0 Z\n", "t.txt:2:3: Z (high impedance) is outside the part of Digital's test language read here: gatesim has no high-impedance value"},
      {VectorFormat::Digital, "A Y\nlet a = 1;\n", "t.txt:2:1: \"let\" is outside the part of Digital's test language read here (test lines, X, C, numbers, (expressions), bits(), repeat() and loop())"},
      {VectorFormat::Digital, "A Y\n(b) 1\n", "t.txt:2:1: expression \"b\" is not understood: \"b\" is no loop counter"},
      {VectorFormat::Digital, "A Y\nloop(i, 2)\n(i) 1\n", "t.txt:2:1: loop(...) has no \"end loop\""},
      {VectorFormat::Digital, "A Y\n0 (1 + 2\n", "t.txt:2:3: a parenthesis is not closed on its line"},
      {VectorFormat::Digital, "A Y\n0 1 1\n", "t.txt:2:1: the test has 3 values for 2 signals"},
      {VectorFormat::Digital, "A Y\nloop(a, 1000000)\nloop(b, 1000000)\nend loop\nend loop\n", "t.txt:3:1: the loops repeat more than 10,000,000 lines"},
      {VectorFormat::Digital, "A Y\n0 2a\n", "t.txt:2:3: value \"2a\" is none of 0, 1, X, C, a number (decimal, 0x, 0b), (EXPRESSION) or bits(K, EXPRESSION)"},
  };
  for (const Case& c : cases) {
    TestVectors vectors;
    std::string error;
    EXPECT_FALSE(parseTestVectors(c.text, "t.txt", c.format, vectors, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Digital's loops, repeat and bits() expand to the tests they stand for.
TEST(TestVectors, DigitalLoopsRepeatAndBitsExpand) {
  const TestVectors vectors = read(
      "A B | Y C\n"
      "repeat(2) bits(2, n + 1) X 0\n"
      "loop(i, 2)\n"
      "  loop(j, 2)\n"
      "    (i) (j) (i & j | 0x0) C\n"
      "  end loop\n"
      "end loop\n",
      VectorFormat::Digital);
  ASSERT_EQ(vectors.columns.size(), 4u);
  std::string shown;
  for (const VectorTest& test : vectors.tests) {
    shown += std::to_string(test.line) + ":";
    for (const VectorCell& cell : test.cells) {
      shown += cell.kind == VectorCell::Kind::DontCare ? "X"
               : cell.kind == VectorCell::Kind::Clock  ? "C"
                                                       : std::to_string(cell.value);
    }
    shown += " ";
  }
  EXPECT_EQ(shown, "2:01X0 2:10X0 5:000C 5:010C 5:100C 5:111C ");
}

Netlist circuitOf(const char* text) {
  Netlist netlist;
  std::ostringstream err;
  EXPECT_TRUE(parseCircuit(text, "c.txt", netlist, err)) << err.str();
  return netlist;
}

// The circuit says which column is an input: a bus column drives or checks
// NAME[W-1] .. NAME[0]; a sequential set runs from a fresh circuit, and a
// pin the circuit lacks is one problem with the file's line and column.
TEST(TestVectors, RunsFollowTheCircuit) {
  const Netlist latch = circuitOf(
      "INPUT s[1] 1\nINPUT s[0] 2\nOUTPUT q 3\nOUTPUT qn 4\nNAND 1 1 4 3\nNAND 1 2 3 4\n");
  const TestVectors vectors = read(
      "s[2] q missing <set> <seq>\n"
      "01   1 0       1     1\n"
      "11   1 0       1     2\n"
      "10   0 1       0     0\n",
      VectorFormat::Logisim);
  std::vector<VectorRun> runs;
  std::vector<std::string> problems;
  std::string error;
  ASSERT_TRUE(planVectorRuns(vectors, latch, "c.txt", 10, runs, problems, error)) << error;
  // The test of <seq> 0 first, alone; then the set of two steps.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].until, 9);
  EXPECT_EQ(runs[1].until, 19);
  EXPECT_EQ(runs[1].table.rows[1].line, 3);
  EXPECT_EQ(runs[1].table.rows[1].time, 19);
  ASSERT_EQ(runs[1].stimulus.size(), 4u);  // s[1] and s[0], at 0 and at 10
  EXPECT_EQ(runs[1].stimulus[0], (StimulusEvent{0, LOW, 1}));
  EXPECT_EQ(runs[1].stimulus[1], (StimulusEvent{0, HIGH, 2}));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "");
  EXPECT_EQ(problems[1], "c.txt has no input or output missing; the test vectors expect it (t.txt:1:8)");

  GradingSettings settings;
  settings.period = 10;
  const CircuitResult result = checkVectors(latch, vectors, "c.txt", settings);
  EXPECT_EQ(result.status, CircuitStatus::Failed);
  EXPECT_EQ(result.passed, 3);
  EXPECT_EQ(result.failed, 3);  // the missing column's three values
  EXPECT_EQ(result.problems,
            std::vector<std::string>{problems[1] + ": 3 checks failed"});
}

}  // namespace
