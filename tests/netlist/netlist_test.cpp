#include "netlist/netlist.h"
#include "netlist/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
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

// The fan-out built on several threads, each filling the runs of a range of
// wires, is the one built on one: the same starts and the same entries, in
// gate order, for dense and for far-apart wire numbers, with wires of a
// large fan-out (so that a range's end falls among their entries) and gates
// on one wire twice.
TEST(Netlist, FanoutOnThreadsIsTheFanoutOnOne) {
  for (const bool far : {false, true}) {
    SCOPED_TRACE(far ? "far apart" : "dense");
    uint32_t seed = 3;
    const auto next = [&seed](uint32_t range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int32_t>((seed >> 8) % range);
    };
    const auto number = [&](int32_t w) { return far ? w * 97 + 5 : w; };
    std::vector<Gate> gates;
    for (int i = 0; i < 200000; ++i) {
      const GateType type = next(7);
      const auto wire = [&] { return number(next(4) == 0 ? next(8) : next(200000)); };
      const int32_t in1 = wire();
      gates.push_back({type, next(4), in1, type == NOT ? -1 : (next(50) == 0 ? in1 : wire()), wire()});
    }
    const auto build = [&](int32_t threads) {
      auto netlist = std::make_unique<Netlist>();
      for (const Gate& g : gates) netlist->addGateWithWires(g);
      netlist->finish(threads);
      return netlist;
    };
    const auto one = build(1);
    ASSERT_EQ(one->isDense(), !far);
    for (const int32_t threads : {2, 3}) {
      const auto many = build(threads);
      ASSERT_EQ(many->indexCount(), one->indexCount()) << threads;
      EXPECT_TRUE(std::equal(one->fanoutStarts(), one->fanoutStarts() + one->indexCount() + 1,
                             many->fanoutStarts()))
          << threads;
      ASSERT_EQ(many->fanoutCount(), one->fanoutCount()) << threads;
      EXPECT_EQ(std::memcmp(one->fanoutData(), many->fanoutData(), one->fanoutCount() * sizeof(FanoutEntry)), 0)
          << threads;
    }
  }
}

// A share that throws, on the calling thread or on one of its own, lets the
// others run to their end, and its exception comes out of runShares once
// they have: finish() throws as it does on one thread, never ends the
// program.
TEST(Netlist, SharesThatThrowAreThrownAfterAllHaveRun) {
  for (const int32_t throwing : {0, 2}) {
    std::atomic<int> ran{0};
    const auto shares = [&] {
      runShares(4, [&](int32_t share) {
        ++ran;
        if (share == throwing) throw std::bad_alloc();
      });
    };
    EXPECT_THROW(shares(), std::bad_alloc) << throwing;
    EXPECT_EQ(ran.load(), 4) << throwing;
  }
}

// Wire indices follow the wires used. Numbers in the same order give the
// same netlist whether they are dense or far apart, and whatever order the
// lines create the wires in: the indices are the ranks of the numbers, and
// the fan-out runs, by index, are the same. Far-apart numbers make a sparse
// netlist with one index per wire; numbers that come from far out first and
// fill in later end dense.
TEST(Netlist, IndicesAreTheRanksOfTheNumbers) {
  // A small circuit on wires 0 to 9, wire 9 named; wire 10 is left out.
  const std::vector<Gate> gates = {{NAND, 0, 0, 1, 2}, {NOT, 0, 2, -1, 3}, {XOR, 1, 3, 0, 4},
                                   {AND, 2, 4, 4, 5},  {OR, 0, 5, 2, 6},   {NOR, 3, 6, 6, 7},
                                   {XNOR, 0, 7, 1, 8}, {NOT, 5, 8, -1, 9}, {AND, 0, 9, 3, 2}};
  struct Layout {
    const char* what;
    std::vector<int32_t> numbers;  // of wires 0 to 9, increasing
    bool reversed;                 // the lines create the wires from the last
    bool dense;
    size_t indices;
  };
  std::vector<int32_t> far;
  for (int32_t w = 0; w < 10; ++w) far.push_back(w == 9 ? MAX_WIRE_NUMBER : 3 + w * 1'000'003);
  std::vector<int32_t> filled;
  for (int32_t w = 0; w < 10; ++w) filled.push_back(w * 20000);
  const std::vector<Layout> layouts = {
      {"dense", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, true, 10},
      {"gaps, dense", {1, 3, 4, 20, 21, 22, 400, 401, 900, 1000}, false, true, 1001},
      {"far apart", far, false, false, 10},
      {"far apart, from the last", far, true, false, 10},
      {"far apart, then filled in", filled, true, true, 180001},
  };
  // A slot table reserved for every number while building changes nothing.
  for (const bool reserved : {false, true})
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(std::string(layout.what) + (reserved ? ", reserved" : ""));
    const auto number = [&](int32_t w) { return w < 0 ? w : layout.numbers[static_cast<size_t>(w)]; };
    Netlist netlist;
    if (reserved) netlist.reserveWires(size_t{MAX_WIRE_NUMBER} + 1);
    netlist.ensureWire(number(9), "nine");
    netlist.setOutput("q", number(9));
    if (layout.reversed) {
      for (int32_t w = 8; w >= 0; --w) netlist.ensureWire(number(w), "");
    }
    for (const Gate& g : gates) {
      netlist.addGateWithWires({g.type, g.delay, number(g.in1), number(g.in2), number(g.out)});
    }
    if (layout.numbers == filled) {
      // Enough wires below the far ones for the numbers to count as dense.
      for (int32_t n = 1; n < 50000; ++n) netlist.ensureWire(n, "");
    }
    netlist.finish();
    EXPECT_EQ(netlist.isDense(), layout.dense);
    EXPECT_EQ(netlist.indexCount(), layout.indices);
    EXPECT_EQ(netlist.slotCount(), static_cast<size_t>(layout.numbers.back()) + 1);
    for (int32_t w = 0; w < 10; ++w) {
      const int32_t index = netlist.indexOf(number(w));
      ASSERT_GE(index, 0) << w;
      EXPECT_EQ(netlist.numberOf(index), number(w));
      EXPECT_TRUE(netlist.hasIndex(index));
      EXPECT_EQ(netlist.isInternalIndex(index), w != 9);
      EXPECT_EQ(netlist.wireName(number(w)), w == 9 ? "nine" : "");
      // The fan-out by index, told by number.
      std::vector<std::string> entries;
      for (const FanoutEntry& e : netlist.fanout(index)) {
        entries.push_back(std::to_string(netlist.numberOf(e.out)) + "/" +
                          std::to_string(netlist.numberOf(e.other)) + "/" + std::to_string(e.delay));
      }
      std::vector<std::string> expected;
      const auto entry = [&](const Gate& g, int32_t other) {
        expected.push_back(std::to_string(number(g.out)) + "/" + std::to_string(number(other)) +
                           "/" + std::to_string(g.delay));
      };
      for (const Gate& g : gates) {
        if (g.in1 == w) entry(g, g.in2 < 0 ? g.in1 : g.in2);
        if (g.in2 == w && g.in1 != w) entry(g, g.in1);
      }
      EXPECT_EQ(entries, expected) << w;
    }
    for (const int32_t none : {-1, number(9) + 1, number(8) + 1 == number(9) ? -2 : number(9) - 1}) {
      EXPECT_FALSE(netlist.hasWire(none)) << none;
      EXPECT_EQ(netlist.indexOf(none), -1) << none;
    }
    std::vector<int32_t> walked;
    netlist.forEachWire([&](int32_t n, int32_t index) {
      EXPECT_EQ(netlist.indexOf(n), index);
      if (n == number(9) || n == number(0) || n == number(5)) walked.push_back(n);
    });
    EXPECT_EQ(walked, (std::vector<int32_t>{number(0), number(5), number(9)}));
  }
}

}  // namespace
