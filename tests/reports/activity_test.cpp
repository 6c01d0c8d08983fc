#include "reports/activity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "reading/circuit_reader.h"

namespace {

struct Store {
  int32_t time;
  char value;  // '0', '1' or 'x'
};

struct ActivityCase {
  const char* what;
  std::vector<Store> stores;
  int32_t from;
  int32_t end;  // the last time unit
  WireActivity expected;
};

// One wire's stores, counted as gatesim-vcd counts them; worked out by hand.
const ActivityCase kCases[] = {
    {"x until the first value, which is no toggle", {{3, '1'}}, 0, 9, {0, 7, 3, 0, 0}},
    {"toggles that last", {{0, '0'}, {3, '1'}, {5, '0'}}, 0, 9, {8, 2, 0, 2, 0}},
    {"a glitch back to the value: one toggle, one glitch",
     {{0, '1'}, {4, '0'}, {4, '1'}},
     0,
     9,
     {0, 10, 0, 1, 1}},
    {"three changes in a unit: the last lasts", {{0, '0'}, {2, '1'}, {2, '0'}, {2, '1'}}, 0, 9, {2, 8, 0, 1, 2}},
    {"a value stored again is no change", {{0, '1'}, {2, '1'}, {2, '1'}, {6, '1'}}, 0, 9, {0, 10, 0, 0, 0}},
    {"a glitch through x", {{0, '0'}, {3, 'x'}, {3, '0'}}, 0, 9, {10, 0, 0, 0, 1}},
    {"x that lasts counts as no toggle", {{0, '0'}, {3, 'x'}, {5, '1'}}, 0, 9, {3, 5, 2, 0, 0}},
    {"from: the value before, the changes from then", {{0, '0'}, {2, '1'}, {2, '0'}, {5, '1'}}, 4, 9,
     {1, 5, 0, 1, 0}},
    {"from: a change at from counts", {{1, '0'}, {4, '1'}, {4, '0'}, {4, '1'}}, 4, 9, {0, 6, 0, 1, 2}},
    {"the last unit's glitch at the end", {{0, '0'}, {9, '1'}, {9, '0'}}, 0, 9, {10, 0, 0, 1, 1}},
};

TEST(ActivityCounter, CountsByHand) {
  Netlist netlist;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit("INPUT a 1 OUTPUT y 2 NOT 1 1 2", "c.txt", netlist, messages));
  for (const ActivityCase& c : kCases) {
   for (const int32_t threads : {1, 2}) {
    SCOPED_TRACE(std::string(c.what) + (threads > 1 ? ", counted by a thread" : ""));
    ActivityCounter counter(netlist, nullptr, c.from, threads);
    for (const Store& store : c.stores) {
      counter.record(1, store.value == '0' ? LOW : store.value == '1' ? HIGH : UNDEFINED,
                     store.time);
    }
    counter.finish(c.end);
    const WireActivity a = counter.activity(static_cast<size_t>(counter.wires().indexOf(1)));
    EXPECT_EQ(a.t0, c.expected.t0);
    EXPECT_EQ(a.t1, c.expected.t1);
    EXPECT_EQ(a.tx, c.expected.tx);
    EXPECT_EQ(a.tc, c.expected.tc);
    EXPECT_EQ(a.ig, c.expected.ig);
    EXPECT_EQ(a.t0 + a.t1 + a.tx, counter.duration());
    // The wire not stored is x throughout.
    const WireActivity y = counter.activity(static_cast<size_t>(counter.wires().indexOf(2)));
    EXPECT_EQ(y.tx, counter.duration());
   }
  }
}

// The values of many wires, mixed as a run mixes them, in many chunks,
// counted where they are gathered or by a thread: every wire has the counts
// of its own values. Each wire toggles every unit, and every fifth unit it glitches
// twice before its toggle (from x at 0: the glitches, then 1 -> 0 lasts).
TEST(ActivityCounter, ManyWiresThroughManyChunks) {
  constexpr int32_t kGates = 700;
  constexpr int32_t kUnits = 2000;
  std::string text = "INPUT a 1 OUTPUT y 2";
  for (int32_t g = 0; g < kGates; ++g) {
    text += " NOT " + std::to_string(g + 1) + ' ' + std::to_string(g + 1) + ' ' +
            std::to_string(g + 2);
  }
  Netlist netlist;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit(text, "c.txt", netlist, messages)) << messages.str();
  const int32_t wires = kGates + 1;
  for (const int32_t threads : {1, 2}) {
    SCOPED_TRACE(threads);
    ActivityCounter counter(netlist, nullptr, 0, threads);
    for (int32_t t = 0; t < kUnits; ++t) {
      const LogicValue now = t % 2 == 0 ? LOW : HIGH;
      const LogicValue other = t % 2 == 0 ? HIGH : LOW;
      for (int32_t w = 1; w <= wires; ++w) counter.record(w, now, t);
      if (t % 5 != 0) continue;
      for (int32_t w = 1; w <= wires; ++w) counter.record(w, other, t);
      for (int32_t w = wires; w >= 1; --w) counter.record(w, now, t);
    }
    counter.finish(kUnits - 1);
    for (int32_t w = 1; w <= wires; ++w) {
      const WireActivity a = counter.activity(static_cast<size_t>(counter.wires().indexOf(w)));
      ASSERT_EQ(a.t0, kUnits / 2) << "wire " << w;
      ASSERT_EQ(a.t1, kUnits / 2) << "wire " << w;
      ASSERT_EQ(a.tx, 0) << "wire " << w;
      ASSERT_EQ(a.tc, kUnits) << "wire " << w;
      ASSERT_EQ(a.ig, 2 * (kUnits / 5)) << "wire " << w;
    }
  }
}

TEST(ActivityCounter, OnlyTheChosenWires) {
  Netlist netlist;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit("INPUT a 1 OUTPUT y 2 NOT 1 1 2", "c.txt", netlist, messages));
  const std::vector<uint8_t> selected = {0, 1};  // y alone
  ActivityCounter counter(netlist, &selected, 0);
  counter.record(1, HIGH, 0);
  counter.record(2, LOW, 1);
  counter.finish(4);
  EXPECT_FALSE(counter.counted(0));
  EXPECT_TRUE(counter.counted(1));
  std::ostringstream saif;
  writeSaif(saif, netlist, counter, {"c", "today", "test", "1"});
  EXPECT_EQ(saif.str().find("(a\n"), std::string::npos);
  EXPECT_NE(saif.str().find("    (y\n      (T0 4) (T1 0) (TX 1)\n      (TC 0) (IG 0)\n    )\n"),
            std::string::npos)
      << saif.str();
}

TEST(SaifIdentifier, EscapesWhatAnIdentifierCannotHold) {
  const std::pair<const char*, const char*> cases[] = {
      {"a_1", "a_1"},         {"q[3]", "q\\[3\\]"},   {"u1.q", "u1\\.q"},
      {"a\\b", "a\\\\b"},     {"(x)", "\\(x\\)"},     {"a\"b", "a\\\"b"},
      {"t\x01", "t_x01"},     {"\xc3\xa9", "_xc3_xa9"}, {"", "_"},
  };
  for (const auto& [name, identifier] : cases) EXPECT_EQ(saifIdentifier(name), identifier) << name;
}

}  // namespace
