#ifndef GATESIM_TIMING_CELL_TIMING_H
#define GATESIM_TIMING_CELL_TIMING_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/storage_cells.h"
#include "netlist/types.h"

// The timing of the flip-flop and latch models (netlist/storage_cells.h),
// derived from the delays of a cell's own gates by simulating those gates
// alone with the engine. Times are in time units. "The edge" of a cell is
// the clock change at which it captures D: a flip-flop's active edge, a
// latch's closing edge (captureEdgeValue says which). The requirements
// follow the rule of Verilog's $setup and $hold: a change of D at
// edge - setup or earlier, or at edge + hold or later, is always captured
// right; one strictly between may not be, and one at edge - setup + 1 or at
// edge + hold - 1 is not for some state of the cell (when setup or hold is
// 0, there is no such change on that side). A change in the edge's own time
// unit counts as before the edge when its event comes before the clock's,
// and after it otherwise: it is safe before the clock's event when setup is
// 0, after it when hold is 0. docs/timing.md says what "captured right"
// means.

// The times after a change at which Q first and last takes a value.
struct OutputDelay {
  int32_t first = 0;
  int32_t last = 0;
};

// The asynchronous set or reset of a cell, by the same rule: releasing it
// at edge - recovery or earlier lets the edge capture D as if it had been
// released long before; releasing it at edge + removal or later leaves the
// edge ignored, as if it were never released.
struct ReleaseTiming {
  bool present = false;
  int32_t recovery = 0;
  int32_t removal = 0;
  int32_t minPulse = 0;  // the shortest assertion that acts as a lasting one
  OutputDelay toQ;       // from the assertion to Q, when it changes Q
};

struct CellTiming {
  // False when the model could not be timed (it does not settle, its pins
  // share a wire, its delays are too long to simulate): `problem` says why
  // and the figures below are 0.
  bool known = false;
  std::string problem;
  int32_t setup = 0;
  int32_t hold = 0;
  // From the clock edge to Q: the active edge of a flip-flop, the opening
  // edge of a latch; Q rising (0 before, D 1) and Q falling.
  OutputDelay clockToQRise;
  OutputDelay clockToQFall;
  // A latch only: from a change of D while it is open to Q.
  OutputDelay dToQRise;
  OutputDelay dToQFall;
  // The shortest pulse of the clock at 1 and at 0 that acts as a long one:
  // a flip-flop needs both (for a rising edge, the high one follows the
  // edge); a latch the one while it is open, and 0 for the other.
  int32_t minHigh = 0;
  int32_t minLow = 0;
  ReleaseTiming set;
  ReleaseTiming reset;
  // The longest time the model took to settle after one change of a pin
  // from a settled state, over every run above.
  int32_t settle = 0;
};

// The value of the clock just after the edge at which `cell` captures D:
// 1 for a rising flip-flop and a latch open while low, 0 for the others.
LogicValue captureEdgeValue(const StorageCell& cell);

// Times cells, each distinct model once: models with the same gates in the
// same order and the same delays share their timing.
class CellTimingLibrary {
 public:
  // `mode`: the simulation mode the timing is for (MODE_LATE, or any other
  // value for MODE_EARLY).
  explicit CellTimingLibrary(int32_t mode = MODE_LATE);
  ~CellTimingLibrary();
  CellTimingLibrary(const CellTimingLibrary&) = delete;
  CellTimingLibrary& operator=(const CellTimingLibrary&) = delete;

  // The timing of `cell` with the delays its gates have in `netlist`.
  // REQUIRES: the cell was checked against `netlist` (checkCellMap filled
  // its `gates`). The reference stays valid as long as the library.
  const CellTiming& timing(const StorageCell& cell, const Netlist& netlist);

  // The timing of each of `cells`, as timing() gives it, with the models not
  // timed yet timed on up to `threads` threads. The pointers stay valid as
  // long as the library.
  std::vector<const CellTiming*> prepare(const std::vector<StorageCell>& cells, const Netlist& netlist,
                                         int32_t threads);

  // The number of distinct models timed so far.
  size_t modelCount() const { return timings_.size(); }

  // For tests: makes every run of a model with the engine itself as well,
  // and counts the runs whose results differ from the library's own.
  void checkWithEngine(bool check) { checkWithEngine_ = check; }
  int64_t engineMismatches() const { return engineMismatches_; }

 private:
  struct Model;
  Model modelOf(const StorageCell& cell, const Netlist& netlist) const;
  CellTiming timeModel(const Model& model, const StorageCell& cell, int64_t& mismatches) const;

  int32_t mode_;
  bool checkWithEngine_ = false;
  int64_t engineMismatches_ = 0;
  std::map<std::vector<int32_t>, std::unique_ptr<CellTiming>> timings_;
};

#endif  // GATESIM_TIMING_CELL_TIMING_H
