#include "netlist/netlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The fan-out of a wire as "out/other/delay/type" entries.
std::vector<std::string> fanoutOf(const Netlist& netlist, int32_t wire) {
  std::vector<std::string> entries;
  for (const FanoutEntry& e : netlist.fanout(wire)) {
    entries.push_back(std::to_string(e.out) + "/" + std::to_string(e.other) + "/" +
                      std::to_string(e.delay) + "/" + std::to_string(e.type));
  }
  return entries;
}

TEST(Netlist, EnsureWireGrowsTheTableAndFillsGaps) {
  Netlist netlist;
  netlist.ensureWire(5, "five");
  ASSERT_EQ(netlist.slotCount(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(netlist.hasWire(i));
  netlist.ensureWire(3, "");
  EXPECT_EQ(netlist.slotCount(), 6u);
  netlist.finish();
  EXPECT_TRUE(netlist.hasWire(3));
  EXPECT_TRUE(netlist.isInternal(3));
  EXPECT_EQ(netlist.wireName(5), "five");
  EXPECT_FALSE(netlist.isInternal(5));
  EXPECT_FALSE(netlist.hasWire(6));
  EXPECT_FALSE(netlist.hasWire(-1));
  EXPECT_TRUE(netlist.fanout(5).empty());
}

TEST(Netlist, TheFirstMentionDecidesTheName) {
  Netlist netlist;
  netlist.ensureWire(2, "");
  netlist.ensureWire(2, "late");
  netlist.ensureWire(4, "first");
  netlist.ensureWire(4, "second");
  netlist.ensureWire(1000, "far");
  netlist.ensureWire(-1, "negative");
  netlist.finish();
  EXPECT_EQ(netlist.wireName(2), "");
  EXPECT_EQ(netlist.wireName(4), "first");
  EXPECT_EQ(netlist.wireName(1000), "far");
  EXPECT_EQ(netlist.slotCount(), 1001u);
}

TEST(Netlist, NameMapsKeepTheLastWireForAName) {
  Netlist netlist;
  for (int32_t w : {1, 2}) netlist.ensureWire(w, "in");
  netlist.setInput("in", 1);
  netlist.setInput("in", 2);
  netlist.setInput("b", 1);
  netlist.setOutput("q", 2);
  netlist.finish();
  EXPECT_EQ(netlist.inputs(), (NameMap{{"b", 1}, {"in", 2}}));
  EXPECT_EQ(netlist.outputs(), (NameMap{{"q", 2}}));
}

// Fan-out runs list the gates in line order, in1's list first; a gate on
// one wire twice is listed once, with that wire as its other input.
TEST(Netlist, FanoutInGateOrder) {
  Netlist netlist;
  for (int32_t w = 1; w <= 6; ++w) netlist.ensureWire(w, "");
  netlist.addGate({XOR, 2, 1, 2, 3});
  netlist.addGate({AND, 1, 2, 1, 4});
  netlist.addGate({NAND, 0, 5, 5, 6});
  netlist.addGate({NOT, 3, 1, -1, 5});
  netlist.finish();
  EXPECT_EQ(fanoutOf(netlist, 1), (std::vector<std::string>{"3/2/2/2", "4/2/1/0", "5/1/3/6"}));
  EXPECT_EQ(fanoutOf(netlist, 2), (std::vector<std::string>{"3/1/2/2", "4/1/1/0"}));
  EXPECT_EQ(fanoutOf(netlist, 5), (std::vector<std::string>{"6/5/0/3"}));
  EXPECT_TRUE(fanoutOf(netlist, 3).empty());
  EXPECT_EQ(netlist.maxDelay(), 3);
  EXPECT_TRUE(netlist.hasZeroDelay());
  EXPECT_EQ(netlist.gates().size(), 4u);
}

// Gates added with their wires are settled some gates later; the result is
// the same as ensureWire for each wire and then addGate, however the gate
// lines mix with the wires that INPUT and OUTPUT lines name.
TEST(Netlist, GatesWithWiresMatchWiresThenGates) {
  struct Step {
    int32_t named;  // >= 0: an INPUT line for this wire; else a gate
    Gate gate;
  };
  std::vector<Step> steps;
  uint32_t seed = 7;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % range);
  };
  for (int i = 0; i < 400; ++i) {
    // Wires from a range that grows with the steps, so that new ones keep
    // coming and an INPUT line often names a wire a gate has just made.
    const auto wire = [&] { return next(static_cast<uint32_t>(8 + 3 * i)); };
    if (next(4) == 0) {
      steps.push_back({wire(), {}});
    } else {
      const GateType type = next(7);
      steps.push_back({-1, {type, next(3), wire(), type == NOT ? -1 : wire(), wire()}});
    }
  }
  Netlist direct;
  Netlist deferred;
  for (const Step& step : steps) {
    if (step.named >= 0) {
      std::string name = "w";
      name += std::to_string(step.named);
      direct.ensureWire(step.named, name);
      deferred.ensureWire(step.named, name);
      continue;
    }
    const Gate& g = step.gate;
    for (const int32_t wire : {g.in1, g.in2, g.out}) direct.ensureWire(wire, "");
    direct.addGate(g);
    deferred.addGateWithWires(g);
  }
  direct.finish();
  deferred.finish();
  ASSERT_EQ(deferred.slotCount(), direct.slotCount());
  for (int32_t w = 0; w < static_cast<int32_t>(direct.slotCount()); ++w) {
    ASSERT_EQ(deferred.hasWire(w), direct.hasWire(w)) << w;
    if (!direct.hasWire(w)) continue;
    EXPECT_EQ(deferred.wireName(w), direct.wireName(w)) << w;
    EXPECT_EQ(fanoutOf(deferred, w), fanoutOf(direct, w)) << w;
  }
  EXPECT_TRUE(std::equal(direct.gates().begin(), direct.gates().end(), deferred.gates().begin(),
                         deferred.gates().end()));
}

}  // namespace
