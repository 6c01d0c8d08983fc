#ifndef GATESIM_ENGINE_HISTORY_H
#define GATESIM_ENGINE_HISTORY_H

#include <bit>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "netlist/big_array.h"
#include "netlist/types.h"

// What was stored at one time unit of a wire:
//   0, 1, 2   exactly one value was stored; the code is that value.
//   3 to 14   two or more values were stored: 3 + e + 4 * f, where f is the
//             last value stored and e the one stored before it (0, 1 or 2),
//             or 3 when two or more values came before the last.
using TraceCode = int32_t;

// The value a trace code ends on: LOW for 0 and 3 to 6, HIGH for 1 and 7 to
// 10, UNDEFINED for every other number.
LogicValue finalValue(TraceCode code);

// The code of a time unit that held `earlier` and then had `value` stored.
inline TraceCode combineCode(TraceCode earlier, LogicValue value) {
  const int32_t column = (earlier >= 0 && earlier <= 2) ? earlier : 3;
  return 3 + column + 4 * value;
}

// One entry of a wire's history: a time unit at which values were stored.
struct Transition {
  TraceCode code;
  int32_t time;

  bool operator==(const Transition&) const = default;
};

// The record of the values stored on every wire over simulated time, by
// wire index (see Netlist; a dense netlist's indices are its numbers): for
// each wire, one Transition per time unit at which at least one value was
// stored, in time order. A value stored again at a later time gives a new
// entry even when it is the same value.
//
// While the simulation runs, record() appends to one log for all wires, so
// that no wire allocates anything of its own; the first read afterwards
// sorts the log into one contiguous run per wire.
class History {
 public:
  // The latest time that can be recorded.
  static constexpr int32_t MAX_RECORDED_TIME = (1 << 27) - 1;

  explicit History(size_t wireSlots = 0)
      : last_(wireSlots), wanted_((wireSlots + 63) / 64, ~uint64_t{0}) {}

  // Records only the wires for which `wanted(wire)` is true; the others keep
  // no entries. Call before the first record().
  template <class Predicate>
  void recordOnly(Predicate wanted) {
    for (size_t w = 0; w < last_.size(); ++w) {
      if (!wanted(static_cast<int32_t>(w))) wanted_[w / 64] &= ~(uint64_t{1} << (w % 64));
    }
  }

  // Stores `value` on `wire` at `time`: a new entry, or the last entry of the
  // wire combined with it when that is at the same time.
  // REQUIRES: value 0, 1 or 2; 0 <= time <= MAX_RECORDED_TIME, not below the
  // wire's last recorded time; wire < the number of slots.
  [[gnu::always_inline]] void record(int32_t wire, LogicValue value, int32_t time) {
    const auto w = static_cast<size_t>(wire);
    if (((wanted_[w / 64] >> (w % 64)) & 1) == 0) return;
    Last& last = last_[w];
    if (last.entry != 0 && last.time == time) {
      uint32_t& stored = log_[last.entry - 1].timeCode;
      stored = (stored & ~kCodeMask) | static_cast<uint32_t>(combineCode(stored & kCodeMask, value));
      return;
    }
    if (log_.size() >= UINT32_MAX - 1) throw std::bad_alloc();  // beyond any memory here
    log_.push_back({static_cast<uint32_t>(wire), (static_cast<uint32_t>(time) << kCodeBits) |
                                                     static_cast<uint32_t>(value)});
    last = {static_cast<uint32_t>(log_.size()), time};
  }

  // The number of wires recorded (see recordOnly).
  size_t recordedWires() const {
    size_t count = 0;
    for (size_t i = 0; i < wanted_.size(); ++i) {
      const uint64_t bits = i + 1 < wanted_.size() || last_.size() % 64 == 0
                                ? wanted_[i]
                                : wanted_[i] & ((uint64_t{1} << (last_.size() % 64)) - 1);
      count += static_cast<size_t>(std::popcount(bits));
    }
    return count;
  }

  // Asks the processor to bring the wire's recording state into the cache.
  [[gnu::always_inline]] void prefetch(int32_t wire) const {
    const auto w = static_cast<size_t>(wire);
    if ((wanted_[w / 64] >> (w % 64)) & 1) __builtin_prefetch(&last_[w], 1);
  }

  // The entries of `wire`, in time order; empty for a wire with no entry or
  // outside the table.
  std::span<const Transition> transitions(int32_t wire) const;
  // The value the wire held at the end of time unit `time`: the final value
  // of its latest entry at or before it, UNDEFINED before the first.
  LogicValue valueAt(int32_t wire, int32_t time) const;

  size_t slotCount() const { return last_.size(); }
  // The number of entries of all wires.
  size_t entryCount() const { return sorted_ ? runs_.size() : log_.size(); }

 private:
  static constexpr uint32_t kCodeBits = 4;
  static constexpr uint32_t kCodeMask = (1u << kCodeBits) - 1;
  struct LogEntry {
    uint32_t wire;
    uint32_t timeCode;  // time << 4 | code
  };
  struct Last {
    uint32_t entry = 0;  // 1 + index in log_ of the wire's last entry; 0 for none
    int32_t time = 0;
  };

  // Sorts the log into runs_, once.
  void sort() const;

  BigArray<Last> last_;
  std::vector<uint64_t> wanted_;  // a bit per wire: record it
  mutable BigArray<LogEntry> log_;  // released once sorted
  mutable bool sorted_ = false;
  mutable std::vector<Transition> runs_;    // every wire's entries, wire after wire
  mutable std::vector<uint32_t> runStart_;  // slotCount() + 1 offsets into runs_
};

#endif  // GATESIM_ENGINE_HISTORY_H
