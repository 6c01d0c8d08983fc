/*
 * Checks how text tables of expected wire values are parsed, from the header line through the rows
 * to the stored columns, row records and flat value list. The tests on text share one helper,
 * which parses a string against a small circuit and returns the success flag, the messages and the
 * table together. Messages are compared whole, so wording, line numbers and quoting are all fixed
 * by these tests. The last test goes to the file-reading function directly, because it concerns a
 * path that cannot be opened.
 */
#include "reading/expected_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "reading/circuit_reader.h"

namespace {

// A half adder with an internal wire 5 and a name used for an input and an
// output of the same wire, and one for two different wires.
Netlist circuit() {
  Netlist netlist;
  std::ostringstream err;
  // The input on wire 6 is named "wire:9" while the circuit also has a wire 9. Both are needed to
  // show whether a column of that spelling is taken as a name or as a number.
  const bool ok = parseCircuit(
      "INPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\nXOR 2 1 2 3\nAND 1 1 2 4\nNOT 1 4 5\n"
      "INPUT Both 7\nOUTPUT Both 7\nINPUT Two 8\nOUTPUT Two 9\nINPUT wire:9 6\n"
      "NOT 0 6 7\nNOT 0 7 8\nNOT 0 8 9\n",
      "c.txt", netlist, err);
  // EXPECT and not ASSERT, because a fatal gtest assertion needs a function returning void and
  // this one returns the netlist.
  EXPECT_TRUE(ok) << err.str();
  return netlist;
}

struct Parsed {
  bool ok;
  std::string err;
  ExpectedTable table;
};

// Parses text as if it came from "t.tbl", the name that the expected messages carry. Row times are
// limited by endTime; with the default, time 61 is refused and the message gives 60 as the end.
Parsed parse(std::string_view text, int32_t endTime = MAX_TIME) {
  // Built on the first call and shared by the later ones. It is const, so no table can change the
  // circuit that the next one is checked against.
  static const Netlist netlist = circuit();
  Parsed result;
  std::ostringstream err;
  result.ok = parseExpectedTable(text, "t.tbl", netlist, endTime, result.table, err);
  result.err = err.str();
  return result;
}

TEST(ExpectedTable, ReadsRowsWithCommentsAndBlankLines) {
  // The text starts with a UTF-8 byte order mark, which has to be skipped for the first # to open
  // a comment. It also mixes both line endings, a form feed before a time, a comment touching a
  // value, and a last row without a line break.
  const Parsed result = parse(
      "\xEF\xBB\xBF# half adder\r\n"
      "\n"
      "  time  S C\t wire:5   # the header\r\n"
      "30 - 1 X\r\n"
      "   # between rows\n"
      "0 x x x\n"
      "\f12 1 0 0#no space before the comment\n"
      "60 0 0 1");
  ASSERT_TRUE(result.ok) << result.err;
  EXPECT_EQ(result.err, "");
  const ExpectedTable& table = result.table;
  EXPECT_EQ(table.columns,
            (std::vector<ExpectedColumn>{{"S", 3}, {"C", 4}, {"wire:5", 5}}));
  EXPECT_EQ(table.rows, (std::vector<ExpectedRow>{{4, 30}, {6, 0}, {7, 12}, {8, 60}}));
  // Values lie row after row, three columns each: "-" gives DONT_CARE, and both x and X give
  // UNDEFINED.
  const std::vector<int8_t> values = {DONT_CARE, HIGH,      UNDEFINED, UNDEFINED,
                                      UNDEFINED, UNDEFINED, HIGH,      LOW,
                                      LOW,       LOW,       LOW,       HIGH};
  EXPECT_EQ(table.values, values);
  EXPECT_EQ(table.value(0, 0), DONT_CARE);
  // The row is the first argument: row 2, column 0 is element 2 * 3 + 0 = 6, which is HIGH.
  // Swapped arguments would reach element 2, which is UNDEFINED.
  EXPECT_EQ(table.value(2, 0), HIGH);
}

TEST(ExpectedTable, ColumnsNameInputsOutputsAndWireNumbers) {
  // "wire:9" is the name of an input, which comes before the wire number;
  // a column may name a wire that another column names too.
  const Parsed named = parse("time A Both wire:1 wire:0007 wire:9\n0 - - - - -\n");
  ASSERT_TRUE(named.ok) << named.err;
  EXPECT_EQ(named.table.columns, (std::vector<ExpectedColumn>{
                                     {"A", 1}, {"Both", 7}, {"wire:1", 1}, {"wire:0007", 7},
                                     {"wire:9", 6}}));
}

// The end time itself is still allowed, even when it is 0. The first table also has time 100
// before time 0, so rows need not ascend.
TEST(ExpectedTable, TimesRunToTheEndOfTheRun) {
  EXPECT_TRUE(parse("time S\n100 1\n0 0\n", 100).ok);
  EXPECT_EQ(parse("time S\n101 1\n", 100).err,
            "Error:  t.tbl:2: time \"101\" lies beyond the end of the run (time 100).\n");
  EXPECT_TRUE(parse("time S\n0 1\n", 0).ok);
}

TEST(ExpectedTable, MalformedTables) {
  // Each err is the complete output for its text, so parsing must stop at the first fault. A row
  // is quoted with its white space reduced to single spaces: "12  1 0\t1" appears as "12 1 0 1". A
  // time too long for any integer type is reported as beyond the end, not as malformed, and a
  // table without rows is reported at the line of its header.
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"", "Error:  t.tbl: the table has no header line (\"time\" and the column names).\n"},
      {"# only\n\n  # comments\n",
       "Error:  t.tbl: the table has no header line (\"time\" and the column names).\n"},
      {"# c\nTime S\n0 1\n", "Error:  t.tbl:2: the header starts with \"Time\", not \"time\".\n"},
      {"0 1 1\n", "Error:  t.tbl:1: the header starts with \"0\", not \"time\".\n"},
      {"time # S C\n0\n", "Error:  t.tbl:1: the header \"time\" names no column.\n"},
      {"time S Q\n0 1 1\n",
       "Error:  t.tbl:1: column \"Q\" is neither an input nor an output of the circuit.\n"},
      {"time wire:99\n", "Error:  t.tbl:1: column \"wire:99\": the circuit has no wire 99.\n"},
      {"time wire:0\n", "Error:  t.tbl:1: column \"wire:0\": the circuit has no wire 0.\n"},
      {"time wire:99999999999999\n",
       "Error:  t.tbl:1: column \"wire:99999999999999\": the circuit has no wire "
       "99999999999999.\n"},
      {"time wire:x3\n", "Error:  t.tbl:1: column \"wire:x3\": \"x3\" is not a wire number.\n"},
      {"time wire:-1\n", "Error:  t.tbl:1: column \"wire:-1\": \"-1\" is not a wire number.\n"},
      {"time wire:\n", "Error:  t.tbl:1: column \"wire:\": \"\" is not a wire number.\n"},
      {"time S C S\n", "Error:  t.tbl:1: column \"S\" is named twice.\n"},
      {"time Two\n",
       "Error:  t.tbl:1: column \"Two\" names both input wire 8 and output wire 9; write wire:8 "
       "or wire:9 instead.\n"},
      {"time S\n", "Error:  t.tbl:1: the table has no row after its header.\n"},
      {"\n\ntime S\n# no row\n", "Error:  t.tbl:3: the table has no row after its header.\n"},
      {"time S C\n0 1 1\n12 1 # C?\n",
       "Error:  t.tbl:3: row \"12 1\" has 1 value for 2 columns.\n"},
      {"time S\n12\n", "Error:  t.tbl:2: row \"12\" has 0 values for 1 column.\n"},
      {"time S C\n12  1 0\t1\n",
       "Error:  t.tbl:2: row \"12 1 0 1\" has 3 values for 2 columns.\n"},
      {"time S C\n12 1 2\n",
       "Error:  t.tbl:2: value \"2\" in column C is not 0, 1, x, X or -.\n"},
      {"time S C\n12 10 1\n",
       "Error:  t.tbl:2: value \"10\" in column S is not 0, 1, x, X or -.\n"},
      {"time S\n12 z\n", "Error:  t.tbl:2: value \"z\" in column S is not 0, 1, x, X or -.\n"},
      {"time S\n1.5 1\n", "Error:  t.tbl:2: time \"1.5\" is not a whole number.\n"},
      {"time S\n+5 1\n", "Error:  t.tbl:2: time \"+5\" is not a whole number.\n"},
      {"time S\n12ns 1\n", "Error:  t.tbl:2: time \"12ns\" is not a whole number.\n"},
      {"time S\n-3 1\n", "Error:  t.tbl:2: time \"-3\" is negative.\n"},
      {"time S\n61 1\n",
       "Error:  t.tbl:2: time \"61\" lies beyond the end of the run (time 60).\n"},
      {"time S\n99999999999999999999999 1\n",
       "Error:  t.tbl:2: time \"99999999999999999999999\" lies beyond the end of the run "
       "(time 60).\n"},
      {"time S\n0 1\ntime S\n", "Error:  t.tbl:3: time \"time\" is not a whole number.\n"},
      // Bytes that a terminal would act on are escaped.
      {"time S\x1b[2J\n", "Error:  t.tbl:1: column \"S\\x1b[2J\" is neither an input nor an "
                          "output of the circuit.\n"},
      {"time S\n0 \x07\n", "Error:  t.tbl:2: value \"\\x07\" in column S is not 0, 1, x, X or -.\n"},
  };
  for (const auto& c : cases) {
    const Parsed result = parse(c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
}

TEST(ExpectedTable, FileThatCannotBeReadIsNamed) {
  const Netlist netlist = circuit();
  ExpectedTable table;
  std::ostringstream err;
  EXPECT_FALSE(readExpectedTableFile("no/such/table.txt", netlist, MAX_TIME, table, err));
  EXPECT_EQ(err.str(), "Error opening file no/such/table.txt\n");
}

}  // namespace
