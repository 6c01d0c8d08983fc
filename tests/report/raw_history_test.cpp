/*
 * Checks the raw dump of a circuit's wire table, one line for each slot with its stored entries as
 * time/character.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "model/circuit.h"

namespace {

TEST(RawHistory, EmptyTable) {
  const Circuit circuit(MODE_LATE, 0);
  std::ostringstream out;
  circuit.printRawHistory(out);
  EXPECT_EQ(out.str(), "\nRaw history data:\n");
}

TEST(RawHistory, SlotsWithAndWithoutEntries) {
  Circuit circuit(MODE_LATE, 0);
  circuit.ensureWire(1, "");
  circuit.ensureWire(2, "");
  circuit.ensureWire(12, "");
  // Entries are {code, time}, set directly to include codes that record() need not produce: {7, 9}
  // prints as "9/:" and the unknown code 99 as "?". Wire 12 stretches the table to slot 12, so
  // unused slots print NULL, whereas wire 2 exists without entries and prints blank.
  circuit.wires[1].history->transitions = {{0, 0}, {1, 5}, {7, 9}, {2, 10}, {99, 11}};
  circuit.wires[12].history->record(HIGH, 4);
  std::ostringstream out;
  circuit.printRawHistory(out);
  std::string expected =
      "\nRaw history data:\n"
      "  0: NULL\n"
      "  1: 0/_, 5/-, 9/:, 10/x, 11/?\n"
      "  2: \n";
  for (int i = 3; i <= 9; ++i) expected += "  " + std::to_string(i) + ": NULL\n";
  expected += " 10: NULL\n 11: NULL\n 12: 4/-\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(RawHistory, WideIndexWrittenWhole) {
  Circuit circuit(MODE_LATE, 0);
  circuit.ensureWire(1000, "");
  std::ostringstream out;
  circuit.printRawHistory(out);
  EXPECT_NE(out.str().find("\n999: NULL\n1000: \n"), std::string::npos);
}

}  // namespace
