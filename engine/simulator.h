#ifndef GATESIM_ENGINE_SIMULATOR_H
#define GATESIM_ENGINE_SIMULATOR_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "engine/event_queue.h"
#include "engine/history.h"
#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "netlist/types.h"

// Receives every value the simulation stores, in the order stored: the
// simulation's results as a stream, for writers that need not keep them.
// Wires are given by number.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  virtual void record(int32_t wire, LogicValue value, int32_t time) = 0;
};

// Figures of a run, for benchmarks and for the choice of bounds.
struct SimulationStats {
  int64_t handledEvents = 0;
  int64_t maxUnitWork = 0;  // the most work one time unit took (see WorkBound)
  int64_t maxPending = 0;   // the most events waiting at the start of a time unit
};

// Watches a run from one time unit to the next, for bounds on a whole run
// and for progress reports. Its calls come once per time unit at most, so
// that they cost the event loop nothing.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Time unit `time` is about to start; `handledEvents` events were handled
  // before it. False stops the run there, before the time unit: the run
  // then returns false after writeStop().
  virtual bool unitStarts(int32_t time, int64_t handledEvents) = 0;
  // Writes the message of a stop that unitStarts() asked for.
  virtual void writeStop(std::ostream& err) = 0;
  // The run ends, completely or stopped; called before any stop message.
  virtual void ends() = 0;
};

// How a simulation runs.
struct SimulationSettings {
  int32_t mode = MODE_LATE;  // MODE_LATE, or any other value for MODE_EARLY
  int32_t endTime = MAX_TIME;  // the last time unit handled; 0 to History::MAX_RECORDED_TIME
  bool listEvents = false;     // write the event list
  RunObserver* observer = nullptr;  // told of each time unit; none when null
  // The threads that may handle big waves of events, with the same results
  // (see WaveWorkers); 1 for none. They are used when there are
  // Simulator::WAVE_MIN_THREADS of them or more, on circuits of
  // Simulator::WAVE_MIN_GATES gates or more, for waves of
  // Simulator::WAVE_MIN_EVENTS events or more, or, when `waveFrom` is
  // positive, for waves of that many events on any circuit with any number.
  int32_t threads = 1;
  int64_t waveFrom = 0;
};

// The event loop over one netlist. Handles the queued events in time order
// up to the end time: each event stores its value on its wire and records it,
// and every gate the wire feeds whose output is to change schedules an event
// at the event's time plus the gate's delay.
//
//  - Mode 0 (MODE_LATE) compares each gate's output for the old and the new
//    input value, and stores the wire's value after its fan-out is seen.
//  - Every other mode stores the value first and compares each gate's new
//    output with the value its output wire holds at that moment.
//
// Events are numbered in creation order; stimulus events first, in file order.
class Simulator {
 public:
  // Below these, the waves made a run slower than the loop alone on one
  // thread (bench/performance_report.sh's thread table, random DAGs of
  // 100,000 to 1,000,000 gates): the loop's lean form takes about 15 ns an
  // event, which the threads' shares beat only with 4 threads or more on
  // circuits that do not fit the caches.
  static constexpr int32_t WAVE_MIN_THREADS = 4;
  static constexpr int64_t WAVE_MIN_GATES = 500'000;
  static constexpr int64_t WAVE_MIN_EVENTS = 4096;

  Simulator(const Netlist& netlist, const SimulationSettings& settings);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Queues one event per stimulus record, in order. Call before run().
  void schedule(const Stimulus& stimulus);

  // Runs the simulation, storing every handled event's value in `history`,
  // by wire index (or passing it to `listener`, by wire number) and, with
  // listEvents, writing the event list to `out`. Returns false, after a
  // message on `err` (and with `out` flushed first), when a time unit did
  // not settle or the observer stopped the run; what was simulated until
  // then stays recorded. Call once.
  bool run(History& history, std::ostream& out, std::ostream& err);
  bool run(ChangeListener& listener, std::ostream& out, std::ostream& err);

  // The latest time reached: the time of the last handled event, or, when the
  // queue held an event later than the end time once the rest was handled,
  // the earliest such time (held at the top of the 32-bit range); 0 before
  // anything is handled.
  int32_t currentTime() const { return currentTime_; }
  // The time of the event at which run() stopped, when it returned false.
  int32_t stopTime() const { return stopTime_; }
  // The number of events created so far: the next event's sequence number.
  int64_t nextSequence() const { return nextSequence_; }
  // The number of events handled.
  int64_t handledEvents() const { return stats_.handledEvents; }
  const SimulationStats& stats() const { return stats_; }
  // The wires' current values, by wire index.
  std::span<const StoredValue> values() const { return values_; }
  // The current value of wire `number`. REQUIRES: the wire exists.
  LogicValue value(int32_t number) const {
    return loaded(values_[static_cast<size_t>(netlist_.indexOf(number))]);
  }
  // The number of events waiting to be handled.
  size_t pendingEvents() const { return numbered_.size() + compact_.size(); }

 private:
  template <class Recorder, class Queue>
  class Run;
  template <class Recorder>
  bool dispatch(Recorder& recorder, std::ostream& out, std::ostream& err);
  template <bool kEarly, class Recorder, class Queue>
  void prefetchAhead(const Recorder& recorder, const Queue& queue) const;

  const Netlist& netlist_;
  SimulationSettings settings_;
  // The events of a run that lists them carry their numbers (numbered_);
  // the others need none and wait in half the memory (compact_). Only one of
  // the two is used.
  EventQueue numbered_;
  CompactEventQueue compact_;
  BigArray<StoredValue> values_;
  int64_t stimulusEvents_ = 0;
  int64_t nextSequence_ = 0;
  SimulationStats stats_;
  int32_t currentTime_ = 0;
  int32_t stopTime_ = 0;
};

#endif  // GATESIM_ENGINE_SIMULATOR_H
