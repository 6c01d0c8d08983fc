// The event loop: takes events out of the queue in time order and
// propagates each wire change through the gates that the wire feeds.

#include "engine/simulator.h"

#include <ostream>

#include <algorithm>

#include "engine/event_list.h"
#include "engine/loop_guard.h"
#include "engine/work_bound.h"
#include "netlist/text.h"

Simulator::Simulator(const Netlist& netlist, const SimulationSettings& settings)
    : netlist_(netlist),
      settings_(settings),
      queue_(settings.endTime, netlist.maxDelay()),
      values_(netlist.slotCount(), UNDEFINED) {}

void Simulator::schedule(const Stimulus& stimulus) {
  for (const StimulusEvent& event : stimulus) {
    queue_.push(event.time, EventQueue::pack(event.wire, event.value, nextSequence_++));
  }
  stimulusEvents_ += static_cast<int64_t>(stimulus.size());
}

bool Simulator::run(History& history, std::ostream& out, std::ostream& err) {
  return dispatch(history, out, err);
}

bool Simulator::run(ChangeListener& listener, std::ostream& out, std::ostream& err) {
  return dispatch(listener, out, err);
}

template <class Recorder>
bool Simulator::dispatch(Recorder& recorder, std::ostream& out, std::ostream& err) {
  const bool early = settings_.mode != MODE_LATE;
  if (settings_.listEvents) {
    return early ? loop<true, true>(recorder, out, err) : loop<false, true>(recorder, out, err);
  }
  return early ? loop<true, false>(recorder, out, err) : loop<false, false>(recorder, out, err);
}

// Handling an event touches memory at places that depend on its wire: the
// wire's fan-out run, the values of the gates' other inputs (and, in mode 1,
// outputs) and the wire's recording state. The events of the current time
// are known in advance, so those places are fetched a few events ahead, in
// stages: first where the run starts, then the run, then the values.
template <bool kEarly, class Recorder>
[[gnu::always_inline]] inline void Simulator::prefetchAhead(const Recorder& recorder) const {
  constexpr size_t kFar = 16;
  constexpr size_t kMiddle = 8;
  constexpr size_t kNear = 3;
  const std::span<const EventQueue::Packed> ahead = queue_.pendingNow();
  const FanoutEntry* const fanout = netlist_.fanoutData();
  const uint32_t* const starts = netlist_.fanoutStarts();
  if (ahead.size() > kFar) {
    const int32_t wire = EventQueue::wireOf(ahead[kFar]);
    __builtin_prefetch(starts + wire);
    if constexpr (requires { recorder.prefetch(wire); }) recorder.prefetch(wire);
  }
  if (ahead.size() > kMiddle) {
    __builtin_prefetch(fanout + starts[EventQueue::wireOf(ahead[kMiddle])]);
  }
  if (ahead.size() > kNear) {
    const int32_t wire = EventQueue::wireOf(ahead[kNear]);
    const FanoutEntry* const last = fanout + starts[wire + 1];
    for (const FanoutEntry* gate = fanout + starts[wire]; gate != last; ++gate) {
      __builtin_prefetch(values_.data() + gate->other);
      if constexpr (kEarly) __builtin_prefetch(values_.data() + gate->out);
    }
  }
}

template <bool kEarly, bool kList, class Recorder>
bool Simulator::loop(Recorder& recorder, std::ostream& out, std::ostream& err) {
  ZeroDelayLoopGuard guard(netlist_);
  const WorkBound bound(static_cast<int64_t>(netlist_.gates().size()), stimulusEvents_);
  const int64_t workLimit = bound.work();
  const auto pendingLimit = static_cast<size_t>(bound.pending());
  // A time unit is watched for a loop only once it is busy: well past what a
  // settling latch takes, and past two laps of every zero-delay cycle.
  const int64_t watchAfter =
      guard.hasLoops() ? std::max<int64_t>(4096, 2 * guard.loopWires()) : INT64_MAX;
  EventListWriter list(out);
  // Before a stop message: what was written so far goes out first.
  auto flush = [&] {
    list.flush();
    out.flush();
  };
  const char* const kMultiplying =
      ", the bound for this circuit: events multiplying through a feedback loop, through "
      "glitches in reconvergent gates or, in mode 1, through changes scheduled again; the "
      "simulation stops there.\n";

  const FanoutEntry* const fanout = netlist_.fanoutData();
  const uint32_t* const starts = netlist_.fanoutStarts();
  uint8_t* const values = values_.data();
  int32_t unitTime = -1;
  int64_t unitWork = 0;
  int64_t unitEvents = 0;
  bool watching = false;
  bool loopFound = false;
  int32_t time;
  EventQueue::Packed packed;
  while (queue_.pop(time, packed)) {
    prefetchAhead<kEarly>(recorder);
    const int32_t wire = EventQueue::wireOf(packed);
    const LogicValue value = EventQueue::valueOf(packed);
    if (time != unitTime) {
      stats_.maxUnitWork = std::max(stats_.maxUnitWork, unitWork);
      unitTime = time;
      unitWork = 0;
      unitEvents = 0;
      if (watching) guard.stopWatching();
      watching = false;
    }
    const FanoutEntry* const first = fanout + starts[wire];
    const FanoutEntry* const last = fanout + starts[wire + 1];
    unitWork += 1 + (last - first);
    if (unitWork > workLimit) {
      flush();
      err << "Error:  runaway events at time " << time << ": the time unit needed more than " << workLimit
          << " steps (events and the gate inputs they reach)" << kMultiplying;
      return false;
    }
    if (queue_.size() > pendingLimit) {
      flush();
      err << "Error:  runaway events at time " << time << ": more than " << pendingLimit
          << " events are waiting" << kMultiplying;
      return false;
    }
    if (++unitEvents > watchAfter) {
      // A busy time unit in a circuit with zero-delay cycles: watch it for a
      // state that comes back. Once one has, stop at the next event of a
      // wire on a cycle, so that the message names one.
      if (!loopFound) {
        const uint32_t change = EventQueue::changeOf(packed);
        if (!watching) guard.start(change, values_, queue_);
        watching = true;
        loopFound = guard.step(change);
      }
      if (loopFound && guard.onLoop(wire)) {
        flush();
        err << "Error:  zero-delay loop at time " << time << ": wire " << wire;
        const std::string_view name = netlist_.wireName(wire);
        if (!name.empty()) err << " (" << printable(name) << ")";
        err << " is on a loop of zero-delay gates that comes back to the same state every "
            << guard.period() << " events, so the time unit never ends; the simulation stops there.\n";
        return false;
      }
    }
    if constexpr (kList) list.line(wire, time, value, EventQueue::sequenceOf(packed));

    const LogicValue old = values[wire];
    if constexpr (kEarly) {
      values[wire] = static_cast<uint8_t>(value);
      recorder.record(wire, value, time);
    }
    for (const FanoutEntry* gate = first; gate != last; ++gate) {
      const LogicValue other = values[gate->other];
      LogicValue before;
      LogicValue after;
      if constexpr (kEarly) {
        before = values[gate->out];
        after = evaluateGate(gate->type, value, other);
      } else {
        before = evaluateGate(gate->type, old, other);
        after = evaluateGate(gate->type, value, gate->other == wire ? value : other);
      }
      if (after != before) {
        const EventQueue::Packed scheduled = EventQueue::pack(gate->out, after, kList ? nextSequence_ : 0);
        queue_.push(int64_t{time} + gate->delay, scheduled);
        ++nextSequence_;
        if (watching && gate->delay == 0) guard.pushed(EventQueue::changeOf(scheduled));
      }
    }
    if constexpr (!kEarly) {
      values[wire] = static_cast<uint8_t>(value);
      recorder.record(wire, value, time);
    }
    if (watching && old != value) guard.changed(wire, static_cast<uint8_t>(old), static_cast<uint8_t>(value));
    currentTime_ = time;
    ++stats_.handledEvents;
    stats_.maxPending = std::max(stats_.maxPending, static_cast<int64_t>(queue_.size()));
  }
  stats_.maxUnitWork = std::max(stats_.maxUnitWork, unitWork);
  if (queue_.lateEventPushed()) currentTime_ = queue_.earliestLateTime();
  return true;
}
