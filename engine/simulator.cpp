// The event loop: takes events out of the queue in time order and
// propagates each wire change through the gates that the wire feeds.

#include "engine/simulator.h"

#include <ostream>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

#include "engine/event_list.h"
#include "engine/gate_change.h"
#include "engine/loop_guard.h"
#include "engine/wave_workers.h"
#include "engine/work_bound.h"
#include "netlist/parallel.h"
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

namespace {

// The lean form's fan-out entry, 8 bytes: the event the gate would create
// (its output wire's index << 2) with the gate's delay in bits 26 to 31,
// and the gate's other input (its index) with the gate's kind in the top
// byte, the column of the lean tables for the gate.
struct LeanEntry {
  uint32_t event;
  uint32_t other;
};

// The lean form's tables: for one event and one gate the wire feeds, the
// value the gate's output takes (`after`) and whether it schedules an
// event of it (`pushed`, 0 or 1), both found at one index:
//  - mode 0: (old << 2 | new) * 64 + kind * 4 + the other input's value,
//    where kind is type * 2 + 1 for a gate whose other input is the fed
//    wire itself (NOT, or both inputs the same wire), type * 2 for others;
//  - mode 1: new * 128 + type * 16 + the other input's value * 4 + the
//    value the output wire holds.
// (`pushed` follows `after`, so that one register reaches both.)
struct LeanTables {
  std::array<uint8_t, 1024> after{};
  std::array<uint8_t, 1024> pushed{};
};
static_assert(sizeof(LeanTables) == 2048);

constexpr LeanTables makeLateTables() {
  LeanTables t;
  for (LogicValue old = 0; old <= 2; ++old) {
    for (LogicValue value = 0; value <= 2; ++value) {
      for (int kind = 0; kind < 16; ++kind) {
        const GateType type = kind / 2;
        const bool self = kind % 2 == 1;
        for (LogicValue other = 0; other <= 2; ++other) {
          const size_t index = static_cast<size_t>((old << 2 | value) * 64 + kind * 4 + other);
          const LogicValue before = gate_detail::rule(type, old, self ? old : other);
          const LogicValue after = gate_detail::rule(type, value, self ? value : other);
          t.after[index] = static_cast<uint8_t>(after);
          t.pushed[index] = after != before;
        }
      }
    }
  }
  return t;
}

constexpr LeanTables makeEarlyTables() {
  LeanTables t;
  for (LogicValue value = 0; value <= 2; ++value) {
    for (GateType type = 0; type < 8; ++type) {
      for (LogicValue other = 0; other <= 2; ++other) {
        for (LogicValue out = 0; out <= 2; ++out) {
          const size_t index = static_cast<size_t>(value * 128 + type * 16 + other * 4 + out);
          const LogicValue after = gate_detail::rule(type, value, other);
          t.after[index] = static_cast<uint8_t>(after);
          t.pushed[index] = after != out;
        }
      }
    }
  }
  return t;
}

constexpr LeanTables kLateTables = makeLateTables();
constexpr LeanTables kEarlyTables = makeEarlyTables();

}  // namespace

// One run of the event loop: its bounds, its guard, the counts of the time
// unit being handled, and the event list. The loop has three forms:
//  - LEAN, for a run that lists no events on a circuit whose delays are all
//    shorter than the queue's near buckets (see leanSteps): a time unit at
//    a time, its bounds checked only when a budget of work runs out, each
//    gate seen through one table lookup and scheduling without a branch;
//  - PLAIN, the usual one, for every other run, which on a big circuit and
//    with threads to spare hands each big wave of events to WaveWorkers;
//  - WATCH, the plain one that also watches a busy time unit for a loop of
//    zero-delay gates (see ZeroDelayLoopGuard), which a run switches to
//    only when a time unit of a circuit with such loops grows busy and
//    leaves when the unit ends.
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
      } else if (settings.threads >= WAVE_MIN_THREADS &&
                 static_cast<int64_t>(s_.netlist_.gates().size()) >= WAVE_MIN_GATES) {
        waveFrom_ = static_cast<size_t>(WAVE_MIN_EVENTS);
      }
    }
#endif
    lean_ = !Queue::kNumbered && waveFrom_ == kNoWaves &&
            static_cast<uint32_t>(s_.netlist_.maxDelay()) < Queue::kNearDelays;
    if (lean_) {
      makeLeanFanout(s_.settings_.mode != MODE_LATE);
      // Fetching ahead pays when the fan-out does not stay in the cache
      // next to the processor (half a megabyte or more).
      leanPrefetch_ = leanFanout_.size() * sizeof(LeanEntry) +
                          s_.netlist_.indexCount() * (sizeof(uint32_t) + sizeof(StoredValue)) >=
                      kCachedBytes;
    }
    // Fetching a wire's recording state ahead pays when most wires are
    // recorded; otherwise the test costs more than the few misses it saves.
    if constexpr (requires { recorder_.recordedWires(); }) {
      prefetchRecords_ = recorder_.recordedWires() >= s_.netlist_.indexCount() / 4;
    }
  }

  template <bool kEarly, bool kList>
  bool run() {
    for (Next form = Next::PLAIN;;) {
      Next next;
      if (form == Next::WATCH) {
        next = steps<kEarly, kList, Form::WATCH, false>();
      } else if constexpr (!kList) {
        if (lean_) {
          next = leanPrefetch_ ? leanSteps<kEarly, true>() : leanSteps<kEarly, false>();
        } else if (waveFrom_ != kNoWaves) {
          next = steps<kEarly, kList, Form::PLAIN, true>();
        } else {
          next = steps<kEarly, kList, Form::PLAIN, false>();
        }
      } else if (waveFrom_ != kNoWaves) {
        next = steps<kEarly, kList, Form::PLAIN, true>();
      } else {
        next = steps<kEarly, kList, Form::PLAIN, false>();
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
  enum class Next { CONTINUE, DONE, STOPPED, WATCH, PLAIN };
  enum class Form { PLAIN, WATCH };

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
      std::copy_n(queue_.pendingNow().data(), count, buffer.data());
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
    if (needs > addressSpaceRoom() / kRoomShare) {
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
      s_.stats_.maxPending =
          std::max(s_.stats_.maxPending, static_cast<int64_t>(queue_.size()) + 1);
      if (const Next next = startUnit(time); next != Next::CONTINUE) return next;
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
        if (after != before) {
          queue.pushAfter(gate->delay, scheduled);
          ++sequence;
          if constexpr (kWatch) {
            if (gate->delay == 0) guard_.pushed(Queue::changeOf(scheduled));
          }
        }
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

  // The lean form: handles the events of one time unit after the other,
  // reading the unit's bucket in place, until the queue is empty, a bound
  // stops the run or the unit grows busy enough to be watched (the event
  // at which it does is left in the queue for WATCH).
  //
  // Its bounds are those of checkBounds, checked only when a budget of
  // work runs out: each event takes 1 + its fan-out from the budget, and
  // the budget is set (leanCheck) so that no bound can be passed and no
  // near bucket can fill before it runs out, for an event's work is at
  // least 1, its fan-out at least the events it creates, and what it
  // creates at least what it adds to the events waiting. The counts of the
  // unit (unitWork_, unitEvents_, handled_) are brought up to date then and
  // at the end of each unit, from how far the bucket was read and how much
  // of the budget is left.
  template <bool kEarly, bool kPrefetch>
  Next leanSteps() {
    if (held_) {
      held_ = false;
      queue_.unpop();
    }
    typename Queue::LeanBuckets lean = queue_.lean();
    lean.begin(leanDelays_);
    typename Queue::Bucket* const* const buckets = lean.buckets();
    const LeanEntry* const fanout = leanFanout_.data();
    const uint32_t* const starts = s_.netlist_.fanoutStarts();
    StoredValue* const values = s_.values_.data();
    const uint8_t* const tables = kEarly ? kEarlyTables.after.data() : kLateTables.after.data();
    const bool prefetchRecords = prefetchRecords_;
    constexpr size_t kPushed = offsetof(LeanTables, pushed);
    for (;;) {
      typename Queue::Bucket& bucket = lean.current();
      if (bucket.read == bucket.write) {
        s_.nextSequence_ += static_cast<int64_t>(lean.settle());
        if (!lean.next()) return Next::DONE;
        continue;
      }
      const int32_t time = lean.time();
      if (time != unitTime_) {
        s_.stats_.maxPending = std::max(s_.stats_.maxPending, static_cast<int64_t>(queue_.size()));
        if (const Next next = startUnit(time); next != Next::CONTINUE) {
          queue_.pop();  // as the plain form, which had taken the event out
          return next;
        }
      }
      s_.nextSequence_ += static_cast<int64_t>(lean.settle());
      leanBudget(0);
      Packed* read = bucket.read;
      Packed* counted = read;  // events from here on are not in the counts yet
      int64_t budget = budget_;
      for (;;) {
        if (read == bucket.write) break;
        const Packed packed = *read;
        const int32_t wire = Queue::wireOf(packed);
        const LogicValue value = Queue::valueOf(packed);
        const uint32_t* const start = starts + wire;
        const uint32_t begin = start[0];
        const uint32_t end = start[1];
        budget -= 1 + static_cast<int64_t>(end - begin);
        if (budget < 0) [[unlikely]] {
          budget += 1 + static_cast<int64_t>(end - begin);
          leanCount(bucket, read, counted, budget);
          if (const Next next = leanCheck(bucket, end - begin); next != Next::CONTINUE) return next;
          // The event is counted and taken out; the bucket may have moved.
          read = bucket.read;
          counted = read + 1;
          budget = budget_;
        }
        ++read;
        if constexpr (kPrefetch) leanPrefetch(read, starts, fanout, prefetchRecords);
        const LogicValue old = loaded(values[wire]);
        if constexpr (kEarly) {
          values[wire] = stored(value);
          recorder_.record(wire, value, time);
        }
        const uint32_t row = kEarly ? static_cast<uint32_t>(value) * 128
                                    : (static_cast<uint32_t>(old) * 4 + static_cast<uint32_t>(value)) * 64;
        const uint8_t* const rowAfter = tables + row;
        for (const LeanEntry* gate = fanout + begin; gate != fanout + end; ++gate) {
          const uint32_t other = gate->other;
          const uint32_t event = gate->event;
          size_t column = (other >> 24) * 4 + static_cast<uint32_t>(loaded(values[other & 0xFFFFFF]));
          if constexpr (kEarly) column = column * 4 + loaded(values[(event >> 2) & Queue::MAX_WIRE]);
          typename Queue::Bucket& target = *buckets[event >> 26];
          Packed* const write = target.write;
          *write = static_cast<Packed>(event | rowAfter[column]);
          target.write = write + rowAfter[kPushed + column];
        }
        if constexpr (!kEarly) {
          values[wire] = stored(value);
          recorder_.record(wire, value, time);
        }
      }
      leanCount(bucket, read, counted, budget);
      budget_ = budget;
    }
  }

  // Brings the counts up to date with the events read from `bucket` up to
  // `read` since `counted`, whose work took the budget from budget_ down to
  // `budget`; the bucket is read up to there.
  void leanCount(typename Queue::Bucket& bucket, Packed* read, Packed* counted, int64_t budget) {
    const auto events = static_cast<int64_t>(read - counted);
    unitWork_ += budget_ - budget;
    unitEvents_ += events;
    handled_ += events;
    if (events > 0) lastHandled_ = unitTime_;
    budget_ = budget;
    bucket.read = read;
    queue_.lean().taken(static_cast<size_t>(events));
  }

  // The bounds at the event at bucket.read, whose fan-out has `fanout`
  // entries, with the counts up to date: the event is checked as
  // checkBounds checks it and, unless the run stops there or switches to
  // WATCH (the event then left in the queue), counted and taken out, left
  // at bucket.read for the caller to handle; then the budget is set for
  // the events after it.
  Next leanCheck(typename Queue::Bucket& bucket, uint32_t fanout) {
    typename Queue::LeanBuckets lean = queue_.lean();
    s_.nextSequence_ += static_cast<int64_t>(lean.settle());
    if (unitEvents_ >= watchAfter_) return Next::WATCH;
    const int32_t wire = Queue::wireOf(*bucket.read);
    unitWork_ += 1 + static_cast<int64_t>(fanout);
    ++unitEvents_;
    ++bucket.read;
    lean.taken(1);
    if (limitPassed(unitTime_, wire)) return Next::STOPPED;
    ++handled_;
    lastHandled_ = unitTime_;
    --bucket.read;
    leanBudget(fanout);
    return Next::CONTINUE;
  }

  // Sets the budget of the events to come, given that `fanout` entries of
  // an event already counted are yet to be seen, and makes the near
  // buckets big enough for what they may push. REQUIRES: settled.
  void leanBudget(uint32_t fanout) {
    queue_.lean().reserve(kLeanRoom + fanout);
    const auto waiting = static_cast<int64_t>(queue_.size());
    budget_ = std::min({watchAfter_ - unitEvents_, workLimit_ - unitWork_,
                        static_cast<int64_t>(pendingLimit_) - waiting - static_cast<int64_t>(fanout),
                        kLeanRoom});
  }

  // Fetches ahead what the events after `read` will touch, as
  // prefetchAhead does, without a test: past the bucket's end it reads
  // events that are not handled, of wires all the same (see Bucket).
  [[gnu::always_inline]] void leanPrefetch(const Packed* read, const uint32_t* starts,
                                           const LeanEntry* fanout, bool records) const {
    constexpr ptrdiff_t kFar = 24;
    constexpr ptrdiff_t kMiddle = 12;
    static_assert(kFar < static_cast<ptrdiff_t>(Queue::kSlack));
    const int32_t wire = Queue::wireOf(read[kFar]);
    __builtin_prefetch(starts + wire);
    if constexpr (requires { recorder_.prefetch(wire); }) {
      if (records) recorder_.prefetch(wire);
    }
    __builtin_prefetch(fanout + starts[Queue::wireOf(read[kMiddle])]);
  }

  // The lean form's fan-out: the netlist's, as LeanEntry.
  void makeLeanFanout(bool early) {
    const FanoutEntry* const fanout = s_.netlist_.fanoutData();
    const uint32_t* const starts = s_.netlist_.fanoutStarts();
    leanFanout_.resize(s_.netlist_.fanoutCount());
    for (size_t wire = 0; wire < s_.netlist_.indexCount(); ++wire) {
      for (uint32_t k = starts[wire]; k < starts[wire + 1]; ++k) {
        const FanoutEntry& gate = fanout[k];
        const bool self = static_cast<size_t>(gate.other) == wire;
        const uint32_t kind = early ? static_cast<uint32_t>(gate.type)
                                    : static_cast<uint32_t>(gate.type) * 2 + (self ? 1 : 0);
        leanFanout_[k] = {static_cast<uint32_t>(gate.out) << 2 | static_cast<uint32_t>(gate.delay) << 26,
                          static_cast<uint32_t>(gate.other) | kind << 24};
        leanDelays_ |= uint64_t{1} << gate.delay;
      }
    }
  }

  // The start of time unit `time`, at its first event: the figures of the
  // last unit kept, the counts set for this one, and the observer told.
  Next startUnit(int32_t time) {
    s_.stats_.maxUnitWork = std::max(s_.stats_.maxUnitWork, unitWork_);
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
    return Next::CONTINUE;
  }

  // Whether the time unit's work or the events waiting have passed their
  // bound, at an event of `wire` at `time`: if so the run stops there, with
  // its message.
  bool limitPassed(int32_t time, int32_t wire) {
    if (unitWork_ > workLimit_) {
      stop(time);
      err_ << "Error:  runaway events at time " << time << ": the time unit needed more than "
           << workLimit_ << " steps (events and the gate inputs they reach)";
    } else if (queue_.size() > pendingLimit_) {
      stop(time);
      err_ << "Error:  runaway events at time " << time << ": more than " << pendingLimit_
           << " events are waiting";
    } else {
      return false;
    }
    runaway(wire);
    return true;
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
    if (limitPassed(time, wire)) return Next::STOPPED;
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
  // The lean form: whether the run takes it, its fan-out, and the work the
  // events after the last check may take before the next (see leanSteps).
  static constexpr int64_t kLeanRoom = 16384;
  bool lean_ = false;
  BigArray<LeanEntry> leanFanout_;
  uint64_t leanDelays_ = 0;  // a bit for each delay of a gate
  bool prefetchRecords_ = true;
  bool leanPrefetch_ = true;
  static constexpr size_t kCachedBytes = size_t{512} << 10;
  int64_t budget_ = 0;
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
