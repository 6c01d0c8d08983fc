// The timing of each storage model against the model itself, simulated as
// a whole imported circuit from its text files: a change k time units before
// or after the edge is captured right at every k outside the stated window,
// and wrongly for some state and order at each end inside it.

#include "timing/cell_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/simulator.h"
#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"

namespace {

// One stimulus record: input `name` takes `value` at `time`.
struct Record {
  std::string name;
  int32_t time;
  int value;
};
using Records = std::vector<Record>;

Records operator+(Records a, const Records& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a run stored on Q and Qn, in order: time * 4 + value; and whether
// it ran to its end (a race that multiplies events is stopped).
struct Stores {
  std::vector<int64_t> q;
  std::vector<int64_t> qn;
  bool complete = true;
  bool operator==(const Stores&) const = default;
};

// A circuit of one cell with inputs d, c, r and s, imported from BLIF and
// read back from its description and cell map, as the programs read them.
// Each input X also has a twin X_late that reaches X through a chain of
// zero-delay buffers, so that a change of X can come after the cell's own
// events of its time unit.
class CellCircuit {
 public:
  CellCircuit(const std::string& cellLine, const DelayOptions& delays) {
    std::ostringstream messages;
    ImportedNetlist imported;
    const std::string blif = ".inputs d c r s\n.outputs q\n" + cellLine + "\n";
    EXPECT_TRUE(parseBlif(blif, "t.blif", imported, messages)) << messages.str();
    EXPECT_TRUE(lowerNetlist(imported, delays, "t.blif", lowered_, messages)) << messages.str();
    std::ostringstream description;
    writeDescription(lowered_, description);
    std::string text = description.str();
    int32_t wire = 1000;
    for (const NamedWire& input : lowered_.inputs) {
      text += "INPUT " + input.name + "_late " + std::to_string(wire) + "\n";
      for (int i = 0; i < 16; ++i) {
        const int32_t to = i == 15 ? input.wire : wire + 1;
        text += "AND 0 " + std::to_string(wire) + " " + std::to_string(wire) + " " +
                std::to_string(to) + "\n";
        ++wire;
      }
    }
    EXPECT_TRUE(parseCircuit(text, "t.txt", netlist_, messages)) << messages.str();
    std::ostringstream cells;
    writeCellMap(lowered_.cells, "test", cells);
    EXPECT_TRUE(parseCellMap(cells.str(), "t.cells", map_, messages)) << messages.str();
    EXPECT_TRUE(checkCellMap(map_, netlist_, "t.cells", messages)) << messages.str();
  }

  const StorageCell& cell() const { return map_.cells.at(0); }
  const Netlist& netlist() const { return netlist_; }

  // Runs `records` (in their order at equal times) until time 400.
  Stores run(Records records) const {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.time < b.time; });
    std::string text = "STIMULUS t\n";
    if (lowered_.powerOn.wire >= 0) {
      text += "INPUT " + lowered_.powerOn.name + " 0 1\nINPUT " + lowered_.powerOn.name + " " +
              std::to_string(lowered_.powerOn.end) + " 0\n";
    }
    for (const Record& r : records) {
      text += "INPUT " + r.name + " " + std::to_string(r.time) + " " + std::to_string(r.value) + "\n";
    }
    // The references recur from offset to offset: each text runs once.
    const auto known = runs_.find(text);
    if (known != runs_.end()) return known->second;
    Stimulus stimulus;
    std::ostringstream messages;
    EXPECT_TRUE(parseStimulus(text, "t_v.txt", netlist_, stimulus, messages)) << messages.str();
    struct Listener final : ChangeListener {
      int32_t q, qn;
      Stores stores;
      void record(int32_t wire, LogicValue value, int32_t time) override {
        if (wire == q) stores.q.push_back(int64_t{time} * 4 + value);
        if (wire == qn) stores.qn.push_back(int64_t{time} * 4 + value);
      }
    } listener;
    listener.q = cell().q;
    listener.qn = cell().qn;
    // A few hundred events settle any change of this cell; far more is a race.
    struct Budget final : RunObserver {
      bool unitStarts(int32_t, int64_t handled) override { return handled < 20'000; }
      void writeStop(std::ostream&) override {}
      void ends() override {}
    } budget;
    Simulator simulator(netlist_, {MODE_LATE, 400, false, &budget});
    simulator.schedule(stimulus);
    std::ostringstream out;
    listener.stores.complete = simulator.run(listener, out, messages);
    return runs_[text] = listener.stores;
  }

 private:
  LoweredNetlist lowered_;
  Netlist netlist_;
  CellMap map_;
  mutable std::map<std::string, Stores> runs_;
};

constexpr int32_t kEdge = 200;

// The change of `x` at kEdge + k against the edge's change at kEdge, after
// `pre`: whether every order of the two tried gives the run of `ref`. At
// k = 0, `before` picks the orders in which x comes first.
bool capturedRight(const CellCircuit& circuit, const Records& pre, Record edge, Record x,
                   const Records& ref, int32_t k, bool before) {
  for (int order = 0; order < 8; ++order) {
    const bool edgeLate = order & 1;
    const bool xLate = order & 2;
    const bool xListedFirst = order & 4;
    if (k == 0) {
      // x first: listed first at the same lateness, or early against a late edge.
      const bool xFirst = edgeLate == xLate ? xListedFirst : !xLate;
      if (xFirst != before) continue;
    } else if (xListedFirst) {
      continue;
    }
    Record e = edge;
    Record c = x;
    if (edgeLate) e.name += "_late";
    if (xLate) c.name += "_late";
    Records expected = ref;
    for (Record& r : expected) {
      if (r.name == edge.name && r.time == edge.time) r.name = e.name;
    }
    const Records test = xListedFirst ? pre + Records{c, e} : pre + Records{e, c};
    if (circuit.run(test) != circuit.run(expected)) return false;
  }
  return true;
}

// What a sweep must find: a run captured right for every k <= -before and
// k >= after, and wrongly for some run at k = 1 - before and k = after - 1.
void expectWindow(const CellCircuit& circuit, int32_t before, int32_t after,
                  const std::function<bool(int32_t, bool)>& right, const std::string& what) {
  for (int32_t k = -before - 2; k <= after + 2; ++k) {
    for (const bool side : {true, false}) {
      if ((k < 0 && !side) || (k > 0 && side)) continue;
      const bool outside = side ? k <= -before : k >= after;
      if (outside) {
        EXPECT_TRUE(right(k, side)) << what << ": captured wrongly at " << k;
      }
    }
  }
  if (before > 0) {
    EXPECT_FALSE(right(1 - before, true)) << what << ": no narrower before " << before;
  }
  if (after > 0) {
    EXPECT_FALSE(right(after - 1, false)) << what << ": no narrower after " << after;
  }
  (void)circuit;
}

struct ModelCase {
  const char* cell;  // a BLIF line over d, c, r, s and q
  bool latch;
  const char* set;    // the input that sets, or "" for none
  const char* reset;  // the input that resets, or ""
  int setOn;          // the level at which it acts
  int resetOn;
};

constexpr ModelCase kModels[] = {
    {".latch d q re c", false, "", "", 0, 0},
    {".latch d q fe c", false, "", "", 0, 0},
    {".latch d q ah c", true, "", "", 0, 0},
    {".latch d q al c", true, "", "", 0, 0},
    {".latch d q re c 1", false, "", "", 0, 0},
    {".subckt $_DFF_PN0_ C=c D=d Q=q R=r", false, "", "r", 0, 0},
    {".subckt $_DFF_NP1_ C=c D=d Q=q R=r", false, "r", "", 1, 0},
    {".subckt $_DFFSR_PNP_ C=c D=d Q=q R=r S=s", false, "s", "r", 0, 1},
    {".subckt $_DLATCH_PN1_ E=c D=d Q=q R=r", true, "r", "", 0, 0},
};

std::string describe(const ModelCase& model, const DelayOptions& delays) {
  return std::string(model.cell) + (delays.random ? " random seed " : " delay ") +
         std::to_string(delays.random ? delays.seed : delays.delay);
}

TEST(CellTiming, WindowsHoldExactlyOnTheModelItself) {
  std::vector<DelayOptions> delayCases;
  for (int32_t delay = 1; delay <= 4; ++delay) delayCases.push_back({delay, false, 0, 0, 0});
  for (const uint64_t seed : {3u, 11u, 42u}) delayCases.push_back({0, true, 1, 4, seed});

  for (const ModelCase& model : kModels) {
    for (const DelayOptions& delays : delayCases) {
      const std::string what = describe(model, delays);
      const CellCircuit circuit(model.cell, delays);
      CellTimingLibrary library;
      const CellTiming& t = library.timing(circuit.cell(), circuit.netlist());
      ASSERT_TRUE(t.known) << what << ": " << t.problem;

      const int active = captureEdgeValue(circuit.cell());
      // The controls held off.
      Records idle;
      if (*model.set) idle.push_back({model.set, 0, 1 - model.setOn});
      if (*model.reset) idle.push_back({model.reset, 0, 1 - model.resetOn});
      // D: a flip-flop holding q0 with D at d0 from 150 (d1 for a reference
      // before the edge); a latch open with D at d0 from the start.
      expectWindow(circuit, t.setup, t.hold, [&](int32_t k, bool before) {
        for (const int q0 : {0, 1}) {
          for (const int d0 : {0, 1}) {
            if (model.latch && q0 != d0) continue;
            const Record edge{"c", kEdge, active};
            const Record x{"d", kEdge + k, 1 - d0};
            if (model.latch) {
              const Records pre = idle + Records{{"c", 0, 1 - active}, {"d", 0, d0}};
              const Records ref = before ? pre + Records{x} : pre + Records{edge};
              if (!capturedRight(circuit, pre, edge, x, ref, k, before)) return false;
              continue;
            }
            auto held = [&](int d) {
              return idle + Records{{"c", 0, 1 - active}, {"d", 0, q0}, {"c", 50, active},
                                    {"c", 100, 1 - active}, {"d", 150, d}};
            };
            const Records ref = held(before ? 1 - d0 : d0) + Records{edge};
            if (!capturedRight(circuit, held(d0), edge, x, ref, k, before)) return false;
          }
        }
        return true;
      }, what + ", D");

      // The release of each control: asserted from the start, released at
      // kEdge + k; the reference released long before the edge, or never.
      for (const bool isSet : {true, false}) {
        const char* const control = isSet ? model.set : model.reset;
        if (!*control) continue;
        const int on = isSet ? model.setOn : model.resetOn;
        const ReleaseTiming& release = isSet ? t.set : t.reset;
        ASSERT_TRUE(release.present) << what;
        expectWindow(circuit, release.recovery, release.removal, [&](int32_t k, bool before) {
          for (const int d : {0, 1}) {
            Records pre;
            for (const Record& r : idle) {
              pre.push_back(r.name == control ? Record{r.name, 0, on} : r);
            }
            const int clockBefore = 1 - active;  // a flip-flop idle, a latch open
            pre = pre + Records{{"c", 0, clockBefore}, {"d", 0, d}};
            const Record edge{"c", kEdge, 1 - clockBefore};
            const Record x{control, kEdge + k, 1 - on};
            Records ref;
            if (!before) {
              ref = pre + Records{edge};
            } else if (model.latch) {
              ref = pre + Records{x};
            } else {
              ref = pre + Records{{control, 100, 1 - on}, edge};
            }
            if (!capturedRight(circuit, pre, edge, x, ref, k, before)) return false;
          }
          return true;
        }, what + (isSet ? ", set" : ", reset"));
      }
    }
  }
}

// The library simulates a model in the engine's own steps, and hands a
// busy time unit to the engine: every run of every figure, in both modes,
// with delay 0 (where the model's loops switch within a time unit) and
// unequal delays, must come out as the engine's own run.
TEST(CellTiming, RunsAreTheEnginesOwn) {
  const DelayOptions delayCases[] = {{0, false, 0, 0, 0}, {0, true, 1, 4, 3}};
  for (const ModelCase& model : kModels) {
    for (const DelayOptions& delays : delayCases) {
      const CellCircuit circuit(model.cell, delays);
      for (const int32_t mode : {MODE_LATE, MODE_EARLY}) {
        CellTimingLibrary library(mode);
        library.checkWithEngine(true);
        library.timing(circuit.cell(), circuit.netlist());
        EXPECT_EQ(library.engineMismatches(), 0) << describe(model, delays) << " mode " << mode;
      }
    }
  }
}

}  // namespace
