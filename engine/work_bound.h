#ifndef GATESIM_ENGINE_WORK_BOUND_H
#define GATESIM_ENGINE_WORK_BOUND_H

#include <unistd.h>

#include <algorithm>
#include <cstdint>

// How much one time unit may take before the simulation calls it runaway.
//
// Work is what a time unit costs: one step for every event handled and one
// for every gate input the event reaches (its wire's fan-out). Events that
// multiply from one lap of a feedback loop to the next, or glitches that
// double through each stage of reconvergent gates, make that work grow
// without a useful end; the bound stops them. It is at least WORK_FLOOR,
// so that finite glitching of some size in a small circuit runs to its end,
// and WORK_PER_ELEMENT for each gate and stimulus event, so that a large
// circuit under heavy stimulus is never stopped.
//
// The events waiting to be handled are held to the same number, which keeps
// the queue's memory (8 bytes an event at most) in proportion to the
// circuit, and to what the machine's memory holds: a quarter of it, or
// PENDING_FLOOR events when that is more.
class WorkBound {
 public:
  static constexpr int64_t WORK_FLOOR = 2'000'000;
  static constexpr int64_t WORK_PER_ELEMENT = 64;
  static constexpr int64_t PENDING_FLOOR = int64_t{1} << 26;
  static constexpr int64_t BYTES_PER_PENDING = 8;

  WorkBound(int64_t gates, int64_t stimulusEvents, int64_t memoryBytes = machineMemory())
      : work_(std::max(WORK_FLOOR, WORK_PER_ELEMENT * (gates + stimulusEvents))),
        pending_(std::min(work_, std::max(PENDING_FLOOR, memoryBytes / 4 / BYTES_PER_PENDING))) {}

  // The work one time unit may take.
  int64_t work() const { return work_; }
  // The number of events that may wait at once.
  int64_t pending() const { return pending_; }

  // The machine's memory in bytes; 0 when the system does not tell.
  static int64_t machineMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize : 0;
  }

 private:
  int64_t work_;
  int64_t pending_;
};

#endif  // GATESIM_ENGINE_WORK_BOUND_H
