#ifndef GATESIM_ENGINE_EVENT_BUDGET_H
#define GATESIM_ENGINE_EVENT_BUDGET_H

#include <cstdint>
#include <limits>

// A backstop against event counts that grow without end from one time unit
// to the next, as in a feedback loop with delays whose paths of different
// lengths double its events at every lap. At one time unit at most
// EVENTS_PER_ELEMENT events per gate and per stimulus event may be handled,
// far more than any circuit without such a loop needs (a chain of inverters
// takes one event per gate for each input change).
class EventBudget {
 public:
  static constexpr int64_t EVENTS_PER_ELEMENT = 1000;

  EventBudget(int64_t gates, int64_t stimulusEvents)
      : limit_(EVENTS_PER_ELEMENT * (gates + stimulusEvents)) {}

  // The number of events allowed at one time unit.
  int64_t limit() const { return limit_; }

  // Counts one event handled at `time`. Returns false when limit() events
  // have already been handled at that time unit.
  // REQUIRES: times do not decrease from one call to the next.
  bool admit(int32_t time) {
    if (time != time_) {
      time_ = time;
      count_ = 0;
    }
    if (count_ >= limit_) return false;
    ++count_;
    return true;
  }

 private:
  int64_t limit_;
  int32_t time_ = std::numeric_limits<int32_t>::min();
  int64_t count_ = 0;
};

#endif  // GATESIM_ENGINE_EVENT_BUDGET_H
