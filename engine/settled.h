#ifndef GATESIM_ENGINE_SETTLED_H
#define GATESIM_ENGINE_SETTLED_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "engine/history.h"
#include "engine/simulator.h"
#include "netlist/big_array.h"
#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "netlist/types.h"

// Settled evaluation: the value every wire holds at the end of each time
// unit, computed gate after gate in topological order with time as bits,
// instead of event after event. It answers only where the circuit's
// structure proves that the event loop of mode 0 ends the same way; where it
// cannot prove that, evaluate() says no and the event loop is to run.
//
// Why the values are the loop's. Take a circuit without a cycle in which
// every wire has one source at most (one gate, or stimulus records), and a
// gate g with delay d driving wire w. In time unit t the events of g's
// inputs are handled one after another; the inputs go through the states
// S0 (the end of unit t - 1), S1, ..., Sk (the end of unit t), and for each
// step from S(i-1) to Si mode 0 schedules g(Si) on w at t + d exactly when
// g(Si) differs from g(S(i-1)). Only g writes w, and events of one time
// come out in the order pushed, so at the end of unit t + d the wire holds
// the last value scheduled, which is g(Sk); when none was scheduled, every
// g(Si) is g(S0), and by induction on t the wire still holds g(S0) = g(Sk)
// from unit t + d - 1. So w(t + d) = g(a(t), b(t)) for the end-of-unit
// values a(t), b(t) of the inputs, and w(t) is UNDEFINED for t < d, as
// every wire starts: two shifts of the inputs' bit planes by d and a few
// logic operations. (With d = 0 the same holds within one unit, since all
// of g's events at t come after the input events that make them.) An input
// with records holds at the end of unit t the value of its last record at
// or before t in the order of the file.
//
// What the values cannot show is whether the loop would stop early or end
// at another time, so those are bounded from the structure too:
//  - Events. A gate schedules events at t + d only when an input had an
//    event at t and the other input was not held through unit t at a value
//    that decides the gate's output (0 for AND and NAND, 1 for OR and NOR).
//    Each event of an input schedules one event at most. So the events of
//    each wire at each time are bounded, wire after wire like the values,
//    and with them the work of each time unit and the events waiting at
//    once; evaluate() says no unless both stay within the loop's bounds
//    (WorkBound). A circuit without a cycle has no zero-delay loop for the
//    guard to find.
//  - The end. The loop's current time is the time of the first event past
//    the end time that was created, or else of the last event handled. An
//    event is certain at t + d when g's output for the end-of-unit values
//    changes at t, and possible only where the bound above allows one; the
//    time the report ends on (the current time, at most the end time) is
//    known when the certain and the possible events give the same, and
//    evaluate() says no otherwise.
class SettledRun {
 public:
  // The latest end time evaluated with time as bits.
  static constexpr int32_t MAX_END_TIME = 63;

  // Why evaluate() said no, for tests and figures.
  enum class Refusal {
    NONE,        // it said yes
    END_TIME,    // the end time is past MAX_END_TIME
    SOURCES,     // a wire has two sources (gates, or a gate and stimulus records)
    CYCLE,       // the gates form a cycle
    EVENTS,      // the events might pass a bound of the loop
    END,         // the time the report ends on is not certain
  };

  // Evaluates time units 0 to `endTime` of `netlist` under `stimulus`, as
  // mode 0 would. True when it is proven exact (see above); false, with
  // refusal() set, when the event loop is to run instead. `memoryBytes` is
  // the machine's memory, for the bound of waiting events (see WorkBound).
  // Throws std::bad_alloc.
  bool evaluate(const Netlist& netlist, const Stimulus& stimulus, int32_t endTime,
                int64_t memoryBytes);
  bool evaluate(const Netlist& netlist, const Stimulus& stimulus, int32_t endTime);

  Refusal refusal() const { return refusal_; }
  static std::string_view refusalName(Refusal refusal);

  // After a true evaluate():
  // The value of the wire of `index` at the end of time unit `time`
  // (0 to the end time).
  LogicValue valueAt(int32_t index, int32_t time) const {
    const uint64_t bit = uint64_t{1} << time;
    const Planes& w = planes_[static_cast<size_t>(index)];
    return (w.one & bit) != 0 ? HIGH : (w.zero & bit) != 0 ? LOW : UNDEFINED;
  }
  // The last time unit the trace report shows: the loop's current time, at
  // most the end time.
  int32_t reportEnd() const { return reportEnd_; }
  // The loop's current time (see Simulator::currentTime) when it is certain;
  // otherwise reportEnd(), which is the end time then (an event past it was
  // created, at a time not certain).
  int32_t currentTime() const { return currentTime_; }
  // Records, for every wire `history` keeps, one entry at each time unit
  // whose end-of-unit value differs from the one before (UNDEFINED before
  // time 0): the levels the plain traces draw, not the several values of a
  // time unit that the detailed traces, the raw dump and the event list
  // show.
  void record(History& history) const;
  // The same changes in time order, time unit after time unit, to a
  // listener that knows the wires by number (as Simulator::run gives it
  // every stored value): for the companions' tables, which sample the
  // end-of-unit values. `netlist` is the one evaluated.
  void replay(const Netlist& netlist, ChangeListener& listener) const;

 private:
  // A wire's values over time, a bit per time unit: HIGH in `one`, LOW in
  // `zero`, UNDEFINED in neither; and the time units with an event possible.
  struct Planes {
    uint64_t one = 0;
    uint64_t zero = 0;
    uint64_t active = 0;
  };

  // An array of zeros from calloc: for a big one, the system's fresh
  // pages, which cost neither time nor memory until they are written, as
  // the wires that no event reaches never are.
  template <class T>
  class Zeroed {
   public:
    void reset(size_t size) {
      data_.reset(static_cast<T*>(std::calloc(size == 0 ? 1 : size, sizeof(T))));
      if (data_ == nullptr) throw std::bad_alloc();
      size_ = size;
    }
    T& operator[](size_t i) { return data_.get()[i]; }
    const T& operator[](size_t i) const { return data_.get()[i]; }
    size_t size() const { return size_; }

   private:
    struct Free {
      void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
    size_t size_ = 0;
  };

  Zeroed<Planes> planes_;
  int32_t endTime_ = 0;
  int32_t reportEnd_ = 0;
  int32_t currentTime_ = 0;
  Refusal refusal_ = Refusal::NONE;
};

#endif  // GATESIM_ENGINE_SETTLED_H
