#ifndef GATESIM_TIMING_TIMING_CHECKS_H
#define GATESIM_TIMING_TIMING_CHECKS_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"
#include "netlist/storage_cells.h"
#include "timing/cell_timing.h"

// The timing checks of a run: every storage cell of a cell map watched at
// every edge at which it captures D (a flip-flop's active edge, a latch's
// closing edge), by the rule of timing/cell_timing.h, as Verilog's $setup,
// $hold, $recovery, $removal and $width do:
//
//   setup     D changed at edge - setup + 1 or later, up to the clock's own
//             event (a change in the edge's time unit whose event comes
//             before the clock's counts as before the edge)
//   hold      D changed after the clock's event, before edge + hold
//   recovery  set or reset released at edge - recovery + 1 or later, up to
//             the clock's event
//   removal   set or reset, asserted at the edge, released before
//             edge + removal
//   pulse     the clock at one level for less than the model's minHigh or
//             minLow, or set or reset asserted for less than its minPulse,
//             each a pulse between two changes from 0 to 1 or 1 to 0
//   x after power-on
//             Q x from power-on to the end of the run although the cell had
//             at least one edge (a register without a reset, or one whose D
//             never settled): found when the run ends
//
// Setup and hold are not checked at an edge at which set or reset is
// asserted or x. A change is a value stored on a wire that differs from the
// one it held, x included; an edge is a change of the clock between 0 and 1.

enum class ViolationKind : uint8_t { SETUP, HOLD, RECOVERY, REMOVAL, PULSE, X_AFTER_POWER_ON };
constexpr size_t kViolationKinds = 6;

// "setup", "hold", "recovery", "removal", "pulse width", "x after power-on".
std::string_view violationKindName(ViolationKind kind);

struct TimingViolation {
  ViolationKind kind = ViolationKind::SETUP;
  uint32_t cell = 0;  // the index of the cell in the checker's list
  // The pin at fault: D (setup, hold), set or reset (recovery, removal, their
  // pulses), the clock (its pulses), Q (x after power-on); a wire number.
  int32_t wire = -1;
  // When it shows: the change of D, set or reset; the end of a pulse; the
  // time at which Q was still x.
  int32_t time = 0;
  // The edge of the clock it concerns; the start of a pulse.
  int32_t edge = 0;
  // The requirement: setup, hold, recovery, removal, the shortest pulse.
  int32_t limit = 0;
  // A pulse's level.
  LogicValue level = UNDEFINED;
  // x after power-on: the number of edges the cell had (`edge` the first).
  int32_t edges = 0;
};

// Watches a run as a ChangeListener, passing every value on to `next` (when
// not null), and keeps the violations. Only the wires of the cells cost more
// than a look-up in a bit table; a clock's change costs a loop over its cells
// only at the edge at which they capture, or for a pulse shorter than one of
// them needs.
class TimingChecker : public ChangeListener {
 public:
  // The violations kept in full; the others are only counted.
  static constexpr size_t kKept = 10'000;

  // REQUIRES: `cells` were checked against `netlist` (checkCellMap), and
  // `library` times for the run's mode; all three outlive the checker.
  TimingChecker(const Netlist& netlist, const std::vector<StorageCell>& cells,
                CellTimingLibrary& library, ChangeListener* next);

  void record(int32_t wire, LogicValue value, int32_t time) override {
    observe(wire, value, time);
    if (next_ != nullptr) next_->record(wire, value, time);
  }
  // The checks of one stored value, without passing it on. REQUIRES: the
  // netlist has the wire.
  [[gnu::always_inline]] void observe(int32_t wire, LogicValue value, int32_t time) {
    if (watched(watchedBits_.data(), wire)) change(wire, value, time);
  }
  // Whether a value stored on `wire` is one to check, from the table of
  // watchedBits().
  [[gnu::always_inline]] static bool watched(const uint64_t* bits, int32_t wire) {
    const auto w = static_cast<uint32_t>(wire);
    return ((bits[w / 64] >> (w % 64)) & 1) != 0;
  }
  const uint64_t* watchedBits() const { return watchedBits_.data(); }
  // The checks of a value stored on a wire for which watched() is true.
  void change(int32_t wire, LogicValue value, int32_t time);

  // Makes the checks of the end of the run, whose last time unit was `end`.
  // Call once, after the run.
  void finish(int32_t end);

  // The first kKept violations, in the order found: time order, then x
  // after power-on.
  const std::vector<TimingViolation>& violations() const { return violations_; }
  int64_t count() const { return count_; }
  int64_t count(ViolationKind kind) const { return byKind_[static_cast<size_t>(kind)]; }

  const std::vector<StorageCell>& cells() const { return cells_; }
  // The cells whose model could not be timed, which are not checked.
  const std::vector<uint32_t>& untimed() const { return untimed_; }
  // Why the first of them could not be timed.
  const std::string& untimedProblem() const { return untimedProblem_; }
  const CellTiming* timing(uint32_t cell) const { return cold_[cell].timing; }

 private:
  enum Role : uint8_t { D, SET, RESET, Q };
  struct Watch {
    uint32_t cell;
    Role role;
  };
  struct WireState {
    LogicValue value = UNDEFINED;
    bool fromKnown = false;  // the last change came from 0 or 1
    int32_t changed = 0;     // the time of the last change
    int32_t clock = -1;      // the index in clocks_ of the wire as a clock, or -1
  };
  // Far enough below any time that time - kNever does not overflow.
  static constexpr int32_t kNever = INT32_MIN / 2;
  // What every change of a cell's clock or D reads, together.
  struct Hot {
    int32_t lastD = kNever;  // the last change of D
    int32_t edge = kNever;   // the last edge
    int32_t setup = 0;
    int32_t hold = 0;
    int32_t minPulse[2] = {0, 0};  // the shortest pulse at 0 and at 1
    int32_t clock = 0;       // its clock's index in clocks_
    bool holdOpen = false;  // D's next change is checked for hold
    bool async = false;     // the cell has a set or a reset
    bool qKnown = false;    // Q has been 0 or 1
  };
  // The rest, read only by cells with a set or reset.
  struct Cold {
    const CellTiming* timing = nullptr;  // null: not checked
    bool setAtEdge = false;              // asserted (or x) at the edge
    bool resetAtEdge = false;
    int32_t setReleased = kNever;
    int32_t resetReleased = kNever;
  };
  // The cells of one clock wire, by the value after the edge at which they
  // capture, and the longest of their shortest pulses at each level.
  struct Clock {
    std::vector<uint32_t> cells[2];
    int32_t longestMinimum[2] = {0, 0};
    // The edges of each kind so far, and the first.
    int32_t edges[2] = {0, 0};
    int32_t firstEdge[2] = {kNever, kNever};
  };

  size_t watchIndex(int32_t wire) const;
  void clockChange(Clock& clock, int32_t wire, const WireState& before, LogicValue value,
                   int32_t time);
  void atEdge(uint32_t cell, int32_t time);
  void asyncAtEdge(uint32_t cell, int32_t time, bool& blocked);
  void releaseOrPulse(uint32_t cell, Role role, const WireState& before, LogicValue value,
                      int32_t time, int32_t wire);
  void add(const TimingViolation& violation);
  LogicValue valueOf(int32_t wire) const;

  const Netlist& netlist_;
  const std::vector<StorageCell>& cells_;
  ChangeListener* next_;
  std::vector<uint64_t> watchedBits_;   // a bit per wire number below slotCount()
  std::vector<int32_t> denseIndex_;     // by wire number, when the netlist is dense
  std::unordered_map<int32_t, int32_t> sparseIndex_;  // otherwise
  std::vector<WireState> wires_;        // by watch index
  std::vector<uint32_t> watchStart_;    // watches_[watchStart_[i] .. watchStart_[i + 1])
  std::vector<Watch> watches_;
  std::vector<Clock> clocks_;
  std::vector<Hot> hot_;
  std::vector<Cold> cold_;
  std::vector<uint32_t> untimed_;
  std::string untimedProblem_;
  std::vector<TimingViolation> violations_;
  int64_t count_ = 0;
  int64_t byKind_[kViolationKinds] = {};
};

// A ChangeListener that shows every value to a checker, then passes it on to
// `next` by a direct call (a virtual one when Next is ChangeListener itself):
// the run pays for no second virtual call.
template <class Next>
class CheckedListener final : public ChangeListener {
 public:
  CheckedListener(TimingChecker& checker, Next& next)
      : checker_(checker), next_(next), bits_(checker.watchedBits()) {}
  void record(int32_t wire, LogicValue value, int32_t time) override {
    if (TimingChecker::watched(bits_, wire)) [[unlikely]] {
      checkAndPass(wire, value, time);
      return;
    }
    pass(wire, value, time);
  }

 private:
  [[gnu::always_inline]] void pass(int32_t wire, LogicValue value, int32_t time) {
    if constexpr (std::is_same_v<Next, ChangeListener>) {
      next_.record(wire, value, time);
    } else {
      next_.Next::record(wire, value, time);
    }
  }
  // Apart, so that the values of the other wires pass without a frame.
  [[gnu::noinline]] void checkAndPass(int32_t wire, LogicValue value, int32_t time) {
    checker_.change(wire, value, time);
    pass(wire, value, time);
  }

  TimingChecker& checker_;
  Next& next_;
  const uint64_t* bits_;
};

// The text of a violation, as
//   setup at count[2]: D changed at 49, 1 before the rising edge of clk at 50 (setup 3)
// with the names of the cell and the clock in printable form.
std::string describeViolation(const TimingChecker& checker, const Netlist& netlist,
                              const TimingViolation& violation);

// The lines a run's violations take on standard error: at most `shown` as
// "FILE: timing violation: TEXT", then, when there were more, one line
// "FILE: N timing violations, the first SHOWN shown: K setup, ..."; before
// them one note for the cells that could not be timed. Writes nothing for a
// run without violations and with every cell timed.
void writeTimingViolations(std::ostream& err, std::string_view fileName,
                           const TimingChecker& checker, const Netlist& netlist,
                           size_t shown = 20);

// The per-kind counts as "60 setup, 93 hold" (the kinds with any).
std::string violationCounts(const TimingChecker& checker);

#endif  // GATESIM_TIMING_TIMING_CHECKS_H
