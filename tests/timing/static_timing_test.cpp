// The static timing of random circuits against a brute-force search: every
// path from every start point to every pin and output walked one by one,
// and the minimum clock period of a circuit of rising-edge flip-flops from
// the rule itself over every pair of cells.

#include "timing/static_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"

namespace {

// A circuit read from its description and cell map, as the programs read them.
struct Circuit {
  Netlist netlist;
  CellMap map;
};

void readCircuit(const std::string& blif, const DelayOptions& delays, Circuit& c) {
  std::ostringstream messages;
  ImportedNetlist imported;
  ASSERT_TRUE(parseBlif(blif, "t.blif", imported, messages)) << messages.str() << blif;
  LoweredNetlist lowered;
  ASSERT_TRUE(lowerNetlist(imported, delays, "t.blif", lowered, messages)) << messages.str();
  std::ostringstream description;
  writeDescription(lowered, description);
  ASSERT_TRUE(parseCircuit(description.str(), "t.txt", c.netlist, messages)) << messages.str();
  std::ostringstream cells;
  writeCellMap(lowered.cells, "test", cells);
  ASSERT_TRUE(parseCellMap(cells.str(), "t.cells", c.map, messages)) << messages.str();
  ASSERT_TRUE(checkCellMap(c.map, c.netlist, "t.cells", messages)) << messages.str();
}

// A random circuit of BLIF covers of two inputs, each fed from the signals
// before it, and `flipFlops` rising-edge flip-flops whose D is any signal.
std::string numbered(const char* prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

std::string randomBlif(SeededRandom& random, int flipFlops, int covers) {
  std::vector<std::string> signals = {"a", "b", "c"};
  for (int f = 0; f < flipFlops; ++f) signals.push_back(numbered("q", f));
  static const char* kCovers[] = {"11 1", "1- 1\n-1 1", "0- 1\n-0 1", "00 1", "01 1\n10 1", "00 1\n11 1"};
  std::string body;
  for (int g = 0; g < covers; ++g) {
    const std::string& x = signals[static_cast<size_t>(random.between(0, static_cast<int64_t>(signals.size()) - 1))];
    const std::string& y = signals[static_cast<size_t>(random.between(0, static_cast<int64_t>(signals.size()) - 1))];
    const std::string name = numbered("n", g);
    if (x == y) {
      body += ".names " + x + " " + name + "\n0 1\n";
    } else {
      body += ".names " + x + " " + y + " " + name + "\n" + kCovers[random.between(0, 5)] + "\n";
    }
    signals.push_back(name);
  }
  std::string text = ".model t\n.inputs a b c clk\n.outputs";
  for (int o = 0; o < 3; ++o) text += numbered(" o", o);
  text += "\n";
  text += body;
  for (int o = 0; o < 3; ++o) {
    const std::string& from = signals[static_cast<size_t>(random.between(0, static_cast<int64_t>(signals.size()) - 1))];
    text += ".names " + from + numbered(" o", o) + "\n1 1\n";
  }
  for (int f = 0; f < flipFlops; ++f) {
    // Any signal but the cell's own Q, which a cell map refuses as its D.
    const std::string q = numbered("q", f);
    std::string d = q;
    while (d == q) d = signals[static_cast<size_t>(random.between(0, static_cast<int64_t>(signals.size()) - 1))];
    text += ".latch ";
    text += d;
    text += " ";
    text += q;
    text += " re clk 2\n";
  }
  return text + ".end\n";
}

// Every path into `wire` over the gates outside the cells, walked one by
// one: the shortest and longest from each start point.
class BruteForce {
 public:
  BruteForce(const Netlist& n, const std::vector<StorageCell>& cells) : n_(n) {
    std::set<int32_t> cellWires;
    for (const StorageCell& c : cells) {
      cellWires.insert(c.wires.begin(), c.wires.end());
      starts_.insert(c.q);
    }
    for (const auto& [name, wire] : n.inputs()) starts_.insert(wire);
    for (const Gate& g : n.gates()) {
      if (cellWires.count(g.out) == 0) drivers_[g.out].push_back(g);
    }
  }

  std::map<int32_t, std::pair<int64_t, int64_t>> into(int32_t wire) const {
    std::map<int32_t, std::pair<int64_t, int64_t>> found;
    walk(wire, 0, found);
    return found;
  }

 private:
  void walk(int32_t wire, int64_t delay, std::map<int32_t, std::pair<int64_t, int64_t>>& found) const {
    if (starts_.count(wire) != 0) {
      auto [entry, added] = found.try_emplace(wire, delay, delay);
      entry->second = {std::min(entry->second.first, delay), std::max(entry->second.second, delay)};
    }
    const auto d = drivers_.find(wire);
    if (d == drivers_.end()) return;
    for (const Gate& g : d->second) {
      walk(g.in1, delay + g.delay, found);
      if (g.in2 >= 0 && g.in2 != g.in1) walk(g.in2, delay + g.delay, found);
    }
  }

  const Netlist& n_;
  std::set<int32_t> starts_;
  std::map<int32_t, std::vector<Gate>> drivers_;
};

TEST(StaticTiming, RandomCircuitsAgreeWithEveryPathWalked) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    SeededRandom random(seed);
    const int flipFlops = static_cast<int>(random.between(0, 4));
    const std::string blif = randomBlif(random, flipFlops, static_cast<int>(random.between(4, 24)));
    Circuit c;
    readCircuit(blif, {0, true, 0, 4, seed}, c);
    if (HasFatalFailure()) return;
    CellTimingLibrary library;
    TimingOptions options;
    options.eachStart = true;
    options.paths = 1000;
    const TimingAnalysis a = analyzeTiming(c.netlist, c.map.cells, library, options);
    const BruteForce brute(c.netlist, c.map.cells);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + blif);

    // Each cell's D: the same start points with the same delays.
    int64_t period = 2;
    bool holdFails = false;
    for (size_t i = 0; i < c.map.cells.size(); ++i) {
      const StorageCell& cell = c.map.cells[i];
      const PinPaths& pin = a.cells[i].pins[0];
      const auto paths = brute.into(cell.d);
      ASSERT_EQ(pin.reached, !paths.empty());
      std::vector<PinPaths::FromStart> expected;
      int64_t longest = INT64_MIN;
      int64_t shortest = INT64_MAX;
      for (const auto& [start, delays] : paths) {
        expected.push_back({start, delays.first, delays.second});
        longest = std::max(longest, delays.second);
        shortest = std::min(shortest, delays.first);
      }
      ASSERT_EQ(pin.starts.size(), expected.size()) << cell.name;
      for (size_t s = 0; s < expected.size(); ++s) {
        EXPECT_EQ(pin.starts[s].wire, expected[s].wire) << cell.name;
        EXPECT_EQ(pin.starts[s].shortest, expected[s].shortest) << cell.name;
        EXPECT_EQ(pin.starts[s].longest, expected[s].longest) << cell.name;
      }
      if (!paths.empty()) {
        EXPECT_EQ(pin.longest, longest) << cell.name;
        EXPECT_EQ(pin.shortest, shortest) << cell.name;
        EXPECT_EQ(paths.at(pin.longestFrom).second, longest) << cell.name;
        EXPECT_EQ(paths.at(pin.shortestFrom).first, shortest) << cell.name;
      }
      // The rule over each pair of cells: the change launched by the
      // other's edge reaches D after its hold, and setup before the next.
      const CellTiming& t = *a.cells[i].timing;
      ASSERT_TRUE(t.known);
      period = std::max<int64_t>({period, 2 * t.minHigh, 2 * t.minLow - 1});
      for (size_t j = 0; j < c.map.cells.size(); ++j) {
        const auto from = paths.find(c.map.cells[j].q);
        if (from == paths.end()) continue;
        const CellTiming& s = *a.cells[j].timing;
        const int64_t late = std::max(s.clockToQRise.last, s.clockToQFall.last) + from->second.second;
        const int64_t early = std::min(s.clockToQRise.first, s.clockToQFall.first) + from->second.first;
        period = std::max<int64_t>(period, late + std::max(t.setup, 1));
        holdFails = holdFails || early < std::max(t.hold, 1);
      }
    }
    if (!c.map.cells.empty()) {
      ASSERT_EQ(a.clocks.size(), 1u);
      EXPECT_EQ(a.clocks[0].hasPeriod, !holdFails);
      if (!holdFails) {
        EXPECT_EQ(a.clocks[0].period, period);
      }
    }

    // The outputs: the longest and shortest from every start point.
    for (const OutputReport& o : a.outputs) {
      const auto paths = brute.into(o.wire);
      int64_t longest = INT64_MIN;
      int64_t shortest = INT64_MAX;
      for (const auto& [start, delays] : paths) {
        longest = std::max(longest, delays.second);
        shortest = std::min(shortest, delays.first);
      }
      ASSERT_EQ(o.reached, longest != INT64_MIN) << o.wire;
      if (o.reached) {
        EXPECT_EQ(o.longest, longest) << o.wire;
        EXPECT_EQ(o.shortest, shortest) << o.wire;
      }
    }

    // Every critical path is a chain of gates whose delays add up.
    for (const TimingPath& p : a.paths) {
      ASSERT_FALSE(p.steps.empty());
      EXPECT_EQ(p.steps.back().wire, p.endWire);
      EXPECT_EQ(p.steps.back().arrival, p.arrival);
      for (size_t s = 1; s < p.steps.size(); ++s) {
        const Gate& g = c.netlist.gates()[static_cast<size_t>(p.steps[s].gate)];
        EXPECT_EQ(g.out, p.steps[s].wire);
        EXPECT_TRUE(g.in1 == p.steps[s - 1].wire || g.in2 == p.steps[s - 1].wire);
        EXPECT_EQ(p.steps[s].arrival, p.steps[s - 1].arrival + g.delay);
      }
    }
  }
}

}  // namespace
