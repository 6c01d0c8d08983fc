// The event loop: takes events out of the queue in time order and
// propagates each wire change through the gates that the wire feeds.

#include "engine/simulator.h"

#include <ostream>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

#include "engine/event_list.h"
#include "engine/gate_change.h"
#include "engine/loop_guard.h"
#include "engine/wave_workers.h"
#include "engine/work_bound.h"
#include "netlist/text.h"

Simulator::Simulator(const Netlist& netlist, const SimulationSettings& settings)
    : netlist_(netlist),
      settings_(settings),
      numbered_(settings.listEvents ? settings.endTime : 0, netlist.maxDelay()),
      compact_(settings.listEvents ? 0 : settings.endTime, netlist.maxDelay()),
      values_(netlist.indexCount(), stored(UNDEFINED)) {}

void Simulator::schedule(const Stimulus& stimulus) {
  const bool dense = netlist_.isDense();
  for (const StimulusEvent& event : stimulus) {
    const int32_t index = dense ? event.wire : netlist_.indexOf(event.wire);
    if (settings_.listEvents) {
      numbered_.push(event.time, EventQueue::pack(index, event.value, nextSequence_));
    } else {
      compact_.push(event.time, CompactEventQueue::pack(index, event.value, nextSequence_));
    }
    ++nextSequence_;
  }
  stimulusEvents_ += static_cast<int64_t>(stimulus.size());
}

bool Simulator::run(History& history, std::ostream& out, std::ostream& err) {
  return dispatch(history, out, err);
}

namespace {

// Passes the values stored on the wires of a sparse netlist, by index, to a
// listener that knows the wires by number.
class NumberingListener {
 public:
  NumberingListener(ChangeListener& listener, const Netlist& netlist)
      : listener_(listener), netlist_(netlist) {}
  void record(int32_t index, LogicValue value, int32_t time) {
    listener_.record(netlist_.numberOf(index), value, time);
  }

 private:
  ChangeListener& listener_;
  const Netlist& netlist_;
};

}  // namespace

bool Simulator::run(ChangeListener& listener, std::ostream& out, std::ostream& err) {
  if (netlist_.isDense()) return dispatch(listener, out, err);
  NumberingListener numbering(listener, netlist_);
  return dispatch(numbering, out, err);
}

// Which form of the loop handles a time unit: the plain one, or the one
// that schedules without a branch (NEAR, see Simulator::Run), which pays
// where whether a gate's output changes is hard to foresee and costs where
// it is easy. The two give the same events, so the choice is made on the
// clock: the first time units that can take either take them in turn until
// each form has handled enough events, and the faster one per event handles
// the rest.
class FormTrial {
 public:
  // At the start of a time unit, with the events handled so far: whether
  // the unit takes the NEAR form, given whether it can.
  bool nearNext(bool possible, int64_t handled) {
    if (trying_ >= 0) {
      seconds_[trying_] += std::chrono::duration<double>(Clock::now() - start_).count();
      events_[trying_] += handled - startHandled_;
      trying_ = -1;
    }
    if (!possible) return false;
    if (!decided_ && ((events_[0] >= kEnough && events_[1] >= kEnough) || units_ == kMostUnits)) {
      decided_ = true;
      near_ = seconds_[1] * static_cast<double>(std::max<int64_t>(events_[0], 1)) <
              seconds_[0] * static_cast<double>(std::max<int64_t>(events_[1], 1));
    }
    if (decided_) return near_;
    trying_ = units_++ % 2 == 0 ? 1 : 0;
    startHandled_ = handled;
    start_ = Clock::now();
    return trying_ == 1;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kEnough = 20'000;
  static constexpr int kMostUnits = 8;
  bool decided_ = false;
  bool near_ = false;
  int units_ = 0;
  int trying_ = -1;  // the form timed now: 0 plain, 1 NEAR, -1 none
  Clock::time_point start_;
  int64_t startHandled_ = 0;
  double seconds_[2] = {0, 0};
  int64_t events_[2] = {0, 0};
};

// One run of the event loop: its bounds, its guard, the counts of the time
// unit being handled, and the event list. The loop has three forms: the
// usual one; the same with scheduling that decides no branch, which a run
// may take for a time unit in which every delay of the circuit reaches a
// bucket near in the queue (see FormTrial); and one that also watches a busy
// time unit for a loop of zero-delay gates (see ZeroDelayLoopGuard), which a
// run switches to only when a time unit of a circuit with such loops grows
// busy and leaves when the unit ends. The first two, on a big circuit and
// with threads to spare, hand each big wave of events to WaveWorkers, and
// handle the rest themselves.
template <class Recorder, class Queue>
class Simulator::Run {
  using Packed = typename Queue::Packed;

 public:
  Run(Simulator& simulator, Queue& queue, Recorder& recorder, std::ostream& out, std::ostream& err)
      : s_(simulator),
        queue_(queue),
        recorder_(recorder),
        out_(out),
        err_(err),
        guard_(simulator.netlist_),
        list_(out) {
    const WorkBound bound(static_cast<int64_t>(s_.netlist_.gates().size()), s_.stimulusEvents_);
    workLimit_ = bound.work();
    pendingLimit_ = static_cast<size_t>(bound.pending());
    // A time unit is watched only once it is busy: well past what a settling
    // latch takes, and past two laps of every zero-delay cycle.
    watchAfter_ = guard_.hasLoops() ? std::max<int64_t>(4096, 2 * guard_.loopWires()) : INT64_MAX;
    const uint32_t* const starts = s_.netlist_.fanoutStarts();
    for (size_t index = 0; index < s_.netlist_.indexCount(); ++index) {
      maxFanout_ = std::max<int64_t>(maxFanout_, starts[index + 1] - starts[index]);
    }
#ifndef __EMSCRIPTEN__
    const SimulationSettings& settings = s_.settings_;
    if (settings.threads > 1) {
      if (settings.waveFrom > 0) {
        waveFrom_ = static_cast<size_t>(settings.waveFrom);
      } else if (static_cast<int64_t>(s_.netlist_.gates().size()) >= WAVE_MIN_GATES) {
        waveFrom_ = static_cast<size_t>(WAVE_MIN_EVENTS);
      }
    }
#endif
  }

  template <bool kEarly, bool kList>
  bool run() {
    for (Next form = Next::PLAIN;;) {
      Next next;
      if (form == Next::WATCH) {
        next = steps<kEarly, kList, Form::WATCH, false>();
      } else if (waveFrom_ != kNoWaves) {
        next = form == Next::NEAR ? steps<kEarly, kList, Form::NEAR, true>()
                                  : steps<kEarly, kList, Form::PLAIN, true>();
      } else {
        next = form == Next::NEAR ? steps<kEarly, kList, Form::NEAR, false>()
                                  : steps<kEarly, kList, Form::PLAIN, false>();
      }
      if (next == Next::DONE || next == Next::STOPPED) {
        finish();
        return next == Next::DONE;
      }
      // The threads' copies of the values do not follow a watched unit.
      if (next == Next::WATCH && workers_ != nullptr) workers_->resync();
      form = next;
    }
  }

 private:
  enum class Next { CONTINUE, DONE, STOPPED, WATCH, PLAIN, NEAR };
  // The forms of the loop: PLAIN; NEAR, the same while every delay of the
  // circuit reaches a bucket near in the queue, where whether a gate
  // schedules an event decides no branch (see pushWhen); and WATCH.
  enum class Form { PLAIN, NEAR, WATCH };

  // Handles events until the queue is empty, a bound stops the run, or the
  // run must switch between its forms (the event that made it switch is
  // kept for the other form to handle). With kWaves, big waves go to the
  // threads.
  template <bool kEarly, bool kList, Form kForm, bool kWaves>
  Next steps() {
    if (held_) {
      held_ = false;
      const Next next = step<kEarly, kList, kForm>(heldTime_, heldPacked_);
      if (next != Next::CONTINUE) return next;
      if constexpr (kWaves) handledAlone(heldPacked_);
    }
    int32_t time;
    Packed packed;
    for (;;) {
      if constexpr (kWaves) {
        if (--untilWaveCheck_ <= 0) {
          untilWaveCheck_ = kWaveCheckEvery;
          takeWaves<kList>();
        }
      }
      if (!queue_.pop(time, packed)) break;
      s_.prefetchAhead<kEarly>(recorder_, queue_);
      const Next next = step<kEarly, kList, kForm>(time, packed);
      if (next != Next::CONTINUE) return next;
      if constexpr (kWaves) handledAlone(packed);
    }
    return Next::DONE;
  }

  void handledAlone(Packed packed) {
    if (workers_ != nullptr) workers_->handledAlone(Queue::changeOf(packed));
  }

  // Hands the events waiting at the time being handled to the threads, a
  // wave at a time, while there are enough of them for a wave. A wave that
  // could pass a bound of the time unit (or reach the event at which the
  // unit is watched) is left to the loop, which stops at the same event.
  template <bool kList>
  void takeWaves() {
    if (unitTime_ < 0) return;
    for (;;) {
      size_t count = std::min(queue_.countNow(), kMaxWave);
      if (watchAfter_ != INT64_MAX) {
        count = std::min<size_t>(count, static_cast<size_t>(std::max<int64_t>(0, watchAfter_ - unitEvents_)));
      }
      if (count < waveFrom_ || !startWorkers(count)) break;
      BigArray<Packed>& buffer = waveBuffers_[nextBuffer_];
      nextBuffer_ ^= 1;
      if (buffer.size() < count && !growWave(buffer, count)) break;
      queue_.copyNow(buffer.data(), count);
      const std::span<const Packed> wave(buffer.data(), count);
      if (workers_->resyncing()) commit<kList>();
      workers_->start(wave, s_.values_);
      commit<kList>();  // the last wave, while the threads handle this one
      if (!workers_->finish()) {
        // A thread ran out of memory: the loop handles the wave, and the
        // rest of the run, alone.
        stopWaves();
        break;
      }
      if (unitWork_ + workers_->work() > workLimit_ ||
          queue_.size() + workers_->created() > pendingLimit_) {
        workers_->rollBack();
        untilWaveCheck_ = INT64_MAX;  // until the next time unit
        break;
      }
      queue_.dropNow(count);
      workers_->forEachCreated([&](const CreatedEvent& event) {
        queue_.pushAfter(event.delay, Queue::pack(static_cast<int32_t>(event.change >> 2),
                                                  static_cast<LogicValue>(event.change & 3),
                                                  kList ? s_.nextSequence_ : 0));
        ++s_.nextSequence_;
      });
      unitWork_ += workers_->work();
      unitEvents_ += static_cast<int64_t>(count);
      handled_ += static_cast<int64_t>(count);
      lastHandled_ = unitTime_;
      unchecked_ = 0;  // the next event checks the bounds afresh
      committing_ = wave;
    }
    commit<kList>();
    if (waveFrom_ == kNoWaves) {
      // The waves' memory goes too, once the last wave is stored.
      for (BigArray<Packed>& buffer : waveBuffers_) BigArray<Packed>().swap(buffer);
    }
  }

  // Stores the values of the last wave on their wires, records them and
  // lists them, as the loop does for each event.
  template <bool kList>
  void commit() {
    constexpr size_t kAhead = 16;
    const std::span<const Packed> wave = committing_;
    committing_ = {};
    StoredValue* const values = s_.values_.data();
    for (size_t i = 0; i < wave.size(); ++i) {
      if constexpr (requires { recorder_.prefetch(0); }) {
        if (i + kAhead < wave.size()) recorder_.prefetch(Queue::wireOf(wave[i + kAhead]));
      }
      const int32_t wire = Queue::wireOf(wave[i]);
      const LogicValue value = Queue::valueOf(wave[i]);
      if constexpr (kList) {
        list_.line(s_.netlist_.numberOf(wire), unitTime_, value, Queue::sequenceOf(wave[i]));
      }
      values[wire] = stored(value);
      recorder_.record(wire, value, unitTime_);
    }
  }

  // Starts the threads once, for a first wave of `count` events; false
  // when they cannot start (no thread or no memory for their copies), and
  // the run then goes on without them.
  bool startWorkers(size_t count) {
    if (workers_ != nullptr) return true;
    const bool early = s_.settings_.mode != MODE_LATE;
    // Under a limit on the address space, the threads take a small share
    // of what is left, or the loop goes on alone: the history and the queue
    // may need the rest as the run goes on.
    const size_t needs = WaveWorkers<Packed>::footprint(workerThreads(), s_.values_.size()) +
                         2 * count * sizeof(Packed);
    if (needs > WaveWorkers<Packed>::addressSpaceRoom() / kRoomShare) {
      stopWaves();
      return false;
    }
    try {
      workers_ = std::make_unique<WaveWorkers<Packed>>(s_.netlist_, early, workerThreads(),
                                                       s_.values_);
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    stopWaves();
    return false;
  }

  // Makes room for a wave of `count` events; false, after stopping the
  // waves, when there is no memory for it.
  bool growWave(BigArray<Packed>& buffer, size_t count) {
    try {
      buffer.resize(count);
      return true;
    } catch (const std::bad_alloc&) {
      stopWaves();
      return false;
    }
  }

  // No more waves in this run: the threads and their memory go (the waves'
  // buffers once the last wave is stored, in takeWaves); the loop needs none
  // of it.
  void stopWaves() {
    workers_.reset();
    waveFrom_ = kNoWaves;
    untilWaveCheck_ = INT64_MAX;
  }

  // The threads, this one among them.
  int32_t workerThreads() const { return s_.settings_.threads; }

  template <bool kEarly, bool kList, Form kForm>
  [[gnu::always_inline]] Next step(int32_t time, Packed packed) {
    constexpr bool kWatch = kForm == Form::WATCH;
    const int32_t wire = Queue::wireOf(packed);
    const LogicValue value = Queue::valueOf(packed);
    if (time != unitTime_) {
      if constexpr (kWatch) {
        guard_.stopWatching();
        return hold(time, packed, Next::PLAIN);
      }
      s_.stats_.maxUnitWork = std::max(s_.stats_.maxUnitWork, unitWork_);
      s_.stats_.maxPending =
          std::max(s_.stats_.maxPending, static_cast<int64_t>(queue_.size()) + 1);
      unitTime_ = time;
      unitWork_ = 0;
      unitEvents_ = 0;
      untilWaveCheck_ = 0;
      RunObserver* const observer = s_.settings_.observer;
      if (observer != nullptr && !observer->unitStarts(time, s_.stats_.handledEvents + handled_)) {
        stop(time);
        observer->writeStop(err_);
        return Next::STOPPED;
      }
      const bool near = trial_.nearNext(queue_.nearCovers(s_.netlist_.maxDelay()), handled_);
      if (near != (kForm == Form::NEAR)) return hold(time, packed, near ? Next::NEAR : Next::PLAIN);
    }
    const FanoutEntry* const first = s_.netlist_.fanoutData() + s_.netlist_.fanoutStarts()[wire];
    const FanoutEntry* const last = s_.netlist_.fanoutData() + s_.netlist_.fanoutStarts()[wire + 1];
    if (!kWatch && unchecked_ > 0) {
      // No bound can be reached at this event (see checkBounds).
      --unchecked_;
      unitWork_ += 1 + (last - first);
      ++unitEvents_;
    } else if (const Next next = checkBounds<kWatch>(time, packed, wire, last - first);
               next != Next::CONTINUE) {
      return next;
    }
    if constexpr (kWatch) {
      // Watch for a state that comes back; once one has, stop at the next
      // event of a wire on a cycle, so that the message names one.
      if (!loopFound_) {
        const uint32_t change = Queue::changeOf(packed);
        if (!guard_.watching()) guard_.start(change, s_.values_, queue_);
        loopFound_ = guard_.step(change);
      }
      if (loopFound_ && guard_.onLoop(wire)) {
        stop(time);
        err_ << "Error:  zero-delay loop at time " << time << ":";
        writeWire(wire);
        err_ << " is on a loop of zero-delay gates that comes back to the same state every "
             << guard_.period() << " events, so the time unit never ends; the simulation stops there.\n";
        return Next::STOPPED;
      }
    }
    if constexpr (kList) {
      list_.line(s_.netlist_.numberOf(wire), time, value, Queue::sequenceOf(packed));
    }

    StoredValue* const values = s_.values_.data();
    const LogicValue old = loaded(values[wire]);
    if constexpr (kEarly) {
      values[wire] = stored(value);
      recorder_.record(wire, value, time);
    }
    // The gates the wire feeds: each one whose output changes schedules an
    // event. (The queue is held in a local, which no store in the loop can
    // change, so that it stays in a register.)
    {
      Queue& queue = queue_;
      int64_t sequence = s_.nextSequence_;
      for (const FanoutEntry* gate = first; gate != last; ++gate) {
        const auto [before, after] = gateChange<kEarly>(*gate, values, wire, old, value);
        const Packed scheduled = Queue::pack(gate->out, after, kList ? sequence : 0);
        if constexpr (kForm == Form::NEAR) {
          queue.pushWhen(after != before, gate->delay, scheduled);
          sequence += after != before;
        } else if (after != before) {
          queue.pushAfter(gate->delay, scheduled);
          ++sequence;
          if constexpr (kWatch) {
            if (gate->delay == 0) guard_.pushed(Queue::changeOf(scheduled));
          }
        }
      }
      if constexpr (kForm == Form::NEAR) {
        queue.countPushed(static_cast<size_t>(sequence - s_.nextSequence_));
      }
      s_.nextSequence_ = sequence;
    }
    if constexpr (!kEarly) {
      values[wire] = stored(value);
      recorder_.record(wire, value, time);
    }
    if constexpr (kWatch) {
      if (old != value) guard_.changed(wire, old, value);
    }
    ++handled_;
    lastHandled_ = time;
    return Next::CONTINUE;
  }

  // The bounds of the run at an event of `wire`, whose fan-out has
  // `fanout` entries: whether the time unit is to be watched, and the work
  // and waiting events a unit may take. The checks are made only every so
  // many events: afterwards, unchecked_ is the number of events ahead at
  // which none of them can be true yet, counting that an event adds at most
  // 1 + maxFanout_ to the work and maxFanout_ to the events waiting (and
  // that a new time unit only brings the counts down).
  template <bool kWatch>
  Next checkBounds(int32_t time, Packed packed, int32_t wire, int64_t fanout) {
    if constexpr (!kWatch) {
      if (unitEvents_ >= watchAfter_) return hold(time, packed, Next::WATCH);
    }
    unitWork_ += 1 + fanout;
    ++unitEvents_;
    if (unitWork_ > workLimit_) {
      stop(time);
      err_ << "Error:  runaway events at time " << time << ": the time unit needed more than "
           << workLimit_ << " steps (events and the gate inputs they reach)";
      runaway(wire);
      return Next::STOPPED;
    }
    if (queue_.size() > pendingLimit_) {
      stop(time);
      err_ << "Error:  runaway events at time " << time << ": more than " << pendingLimit_
           << " events are waiting";
      runaway(wire);
      return Next::STOPPED;
    }
    if constexpr (!kWatch) {
      const int64_t pendingRoom = static_cast<int64_t>(pendingLimit_ - queue_.size());
      unchecked_ = std::min({watchAfter_ - unitEvents_, (workLimit_ - unitWork_) / (1 + maxFanout_),
                             maxFanout_ == 0 ? INT64_MAX : pendingRoom / maxFanout_});
    }
    return Next::CONTINUE;
  }

  Next hold(int32_t time, Packed packed, Next next) {
    held_ = true;
    heldTime_ = time;
    heldPacked_ = packed;
    return next;
  }

  // Keeps the figures of the run.
  void finish() {
    if (s_.settings_.observer != nullptr) s_.settings_.observer->ends();
    s_.stats_.maxUnitWork = std::max(s_.stats_.maxUnitWork, unitWork_);
    s_.stats_.handledEvents += handled_;
    if (lastHandled_ >= 0) s_.currentTime_ = lastHandled_;
    if (!stopped_ && queue_.lateEventPushed()) s_.currentTime_ = queue_.earliestLateTime();
    list_.flush();
  }

  // Before a stop message: what was written so far goes out first.
  void stop(int32_t time) {
    if (s_.settings_.observer != nullptr) s_.settings_.observer->ends();
    stopped_ = true;
    s_.stopTime_ = time;
    list_.flush();
    out_.flush();
  }

  // The rest of a runaway message, after the bound that was passed. When a
  // loop of zero-delay gates is busy in the time unit (the event's wire is on
  // one, or an event pending at this time is), it names a wire of it: such a
  // loop may never settle, but only the guard could tell that for sure, and
  // the bound came first.
  void runaway(int32_t wire) {
    err_ << ", the bound for this circuit: events multiplying through a feedback loop, through "
            "glitches in reconvergent gates or, in mode 1, through changes scheduled again";
    int32_t busy = -1;
    if (guard_.hasLoops()) {
      if (guard_.onLoop(wire)) busy = wire;
      queue_.forEachPendingNow([&](Packed p) {
        if (busy < 0 && guard_.onLoop(Queue::wireOf(p))) busy = Queue::wireOf(p);
      });
    }
    if (busy >= 0) {
      err_ << ";";
      writeWire(busy);
      err_ << " is on a loop of zero-delay gates with events at that time";
    }
    err_ << "; the simulation stops there.\n";
  }

  // " wire N", and " (NAME)" for a named wire, for the wire of `index`.
  void writeWire(int32_t index) {
    const int32_t number = s_.netlist_.numberOf(index);
    err_ << " wire " << number;
    const std::string_view name = s_.netlist_.wireName(number);
    if (!name.empty()) err_ << " (" << printable(name) << ")";
  }

  Simulator& s_;
  Queue& queue_;
  Recorder& recorder_;
  std::ostream& out_;
  std::ostream& err_;
  ZeroDelayLoopGuard guard_;
  FormTrial trial_;
  EventListWriter list_;
  int64_t workLimit_ = 0;
  size_t pendingLimit_ = 0;
  int64_t watchAfter_ = 0;
  int64_t maxFanout_ = 0;  // the most entries in the fan-out of a wire
  int64_t unchecked_ = 0;  // events ahead that need no check of the bounds
  int32_t unitTime_ = -1;  // the time unit being handled
  int64_t unitWork_ = 0;
  int64_t unitEvents_ = 0;
  bool loopFound_ = false;
  bool stopped_ = false;
  int32_t lastHandled_ = -1;  // the time of the last event handled
  int64_t handled_ = 0;
  bool held_ = false;  // an event taken out and not yet handled
  int32_t heldTime_ = 0;
  Packed heldPacked_ = 0;

  // Waves: the fewest events a wave takes (kNoWaves for a run without
  // them), the events until the loop looks for one again, the threads, the
  // events of the last two waves, and the wave whose values are yet to be
  // stored.
  static constexpr size_t kNoWaves = SIZE_MAX;
  static constexpr size_t kMaxWave = size_t{1} << 20;
  static constexpr int64_t kWaveCheckEvery = 256;
  static constexpr size_t kRoomShare = 4;  // the threads' share of the room left, at most 1 / this
  size_t waveFrom_ = kNoWaves;
  int64_t untilWaveCheck_ = 0;
  BigArray<Packed> waveBuffers_[2];
  int nextBuffer_ = 0;
  std::span<const Packed> committing_;
  // Last, so that the threads stop before the waves they read are freed.
  std::unique_ptr<WaveWorkers<Packed>> workers_;
};

template <class Recorder>
bool Simulator::dispatch(Recorder& recorder, std::ostream& out, std::ostream& err) {
  const bool early = settings_.mode != MODE_LATE;
  if (settings_.listEvents) {
    Run<Recorder, EventQueue> run(*this, numbered_, recorder, out, err);
    return early ? run.template run<true, true>() : run.template run<false, true>();
  }
  Run<Recorder, CompactEventQueue> run(*this, compact_, recorder, out, err);
  return early ? run.template run<true, false>() : run.template run<false, false>();
}

// Handling an event touches memory at places that depend on its wire: where
// the wire's fan-out run starts, the run itself and the wire's recording
// state. The events of the current time are known in advance, so those
// places are fetched a few events ahead, in two stages: first where the run
// starts, then the run. (The wires' values, one byte each, mostly stay in
// the cache; fetching them ahead as well costs more than it saves.)
template <bool kEarly, class Recorder, class Queue>
[[gnu::always_inline]] inline void Simulator::prefetchAhead(const Recorder& recorder,
                                                            const Queue& queue) const {
  constexpr size_t kFar = 24;
  constexpr size_t kMiddle = 12;
  const std::span<const typename Queue::Packed> ahead = queue.pendingNow();
  const FanoutEntry* const fanout = netlist_.fanoutData();
  const uint32_t* const starts = netlist_.fanoutStarts();
  if (ahead.size() > kFar) {
    const int32_t wire = Queue::wireOf(ahead[kFar]);
    __builtin_prefetch(starts + wire);
    if constexpr (requires { recorder.prefetch(wire); }) recorder.prefetch(wire);
  }
  if (ahead.size() > kMiddle) {
    __builtin_prefetch(fanout + starts[Queue::wireOf(ahead[kMiddle])]);
  }
}
