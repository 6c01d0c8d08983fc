#include "reports/raw_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "reading/circuit_reader.h"

namespace {

std::string dump(const Netlist& netlist, const History& history, int32_t printFlags = 0,
                 int32_t currentTime = 12) {
  std::ostringstream out;
  printRawHistory(netlist, history, printFlags, currentTime, out);
  return out.str();
}

TEST(RawHistory, EmptyTable) {
  Netlist netlist;
  netlist.finish();
  EXPECT_EQ(dump(netlist, History()), "\nRaw history data:\n");
}

TEST(RawHistory, SlotsWithAndWithoutEntries) {
  Netlist netlist;
  for (int32_t w : {1, 2, 12}) netlist.ensureWire(w, "");
  netlist.finish();
  History history(netlist.indexCount());
  history.record(1, LOW, 0);
  history.record(1, HIGH, 5);
  history.record(1, LOW, 9);
  history.record(1, HIGH, 9);
  history.record(1, UNDEFINED, 10);
  history.record(12, HIGH, 4);
  std::string expected =
      "\nRaw history data:\n"
      "  0: NULL\n"
      "  1: 0/_, 5/-, 9/:, 10/x\n"
      "  2: \n";
  for (int i = 3; i <= 9; ++i) expected += "  " + std::to_string(i) + ": NULL\n";
  expected += " 10: NULL\n 11: NULL\n 12: 4/-\n";
  EXPECT_EQ(dump(netlist, history), expected);
}

TEST(RawHistory, WideIndexWrittenWhole) {
  Netlist netlist;
  netlist.ensureWire(1000, "");
  netlist.finish();
  EXPECT_NE(dump(netlist, History(netlist.indexCount())).find("\n999: NULL\n1000: \n"),
            std::string::npos);
}

// A netlist whose few wires are far apart keeps tables by index, yet the
// dump still lists every number up to the highest one.
TEST(RawHistory, SparseWiresListEveryNumber) {
  Netlist netlist;
  for (int32_t w : {3, 150000, 150002}) netlist.ensureWire(w, "");
  netlist.finish();
  ASSERT_FALSE(netlist.isDense());
  History history(netlist.indexCount());
  history.record(netlist.indexOf(3), HIGH, 1);
  history.record(netlist.indexOf(150002), LOW, 4);
  const std::string raw = dump(netlist, history);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 2 + 150003);
  EXPECT_NE(raw.find("\n  2: NULL\n  3: 1/-\n  4: NULL\n"), std::string::npos);
  EXPECT_NE(raw.find("\n149999: NULL\n150000: \n150001: NULL\n150002: 4/_\n"), std::string::npos);
  EXPECT_TRUE(raw.ends_with("150002: 4/_\n"));
}

// With detailed traces, the wires that the report draws (inputs and outputs,
// and internal wires with PRINT_INTERNAL) show their completed lists.
TEST(RawHistory, DetailedShowsTheDrawnWiresCompleted) {
  Netlist netlist;
  std::ostringstream err;
  ASSERT_TRUE(parseCircuit("INPUT a 1 OUTPUT q 2 NOT 1 1 3 NOT 1 3 2", "c.txt", netlist, err));
  History history(netlist.indexCount());
  history.record(1, HIGH, 3);
  history.record(3, LOW, 4);
  const std::string raw = "\nRaw history data:\n  0: NULL\n  1: 3/-\n  2: \n  3: 4/_\n";
  EXPECT_EQ(dump(netlist, history, 0, 6), raw);
  EXPECT_EQ(dump(netlist, history, PRINT_DETAILED, 6),
            "\nRaw history data:\n  0: NULL\n  1: 0/x, 3/-, 6/-\n  2: 0/x, 6/x\n  3: 4/_\n");
  EXPECT_EQ(dump(netlist, history, PRINT_DETAILED | PRINT_INTERNAL, 6),
            "\nRaw history data:\n  0: NULL\n  1: 0/x, 3/-, 6/-\n  2: 0/x, 6/x\n  3: 0/x, 4/_, 6/_\n");
}

}  // namespace
