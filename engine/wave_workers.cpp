#include "engine/wave_workers.h"


#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "engine/gate_change.h"

namespace {

constexpr uint64_t kStop = ~uint64_t{0};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A thread waits for the next wave, and the caller for the threads, by
// spinning this many rounds (some microseconds: a wave usually follows the
// last one that soon), then yielding this many more, then sleeping until
// woken. The yields let a thread that waits for a processor, on a machine
// with more threads than processors, take this one.
constexpr int kSpinRounds = 1 << 12;
constexpr int kYieldRounds = 64;

// How the caller's share follows the load (see ownShare_).
constexpr double kShareStep = 0.02;
constexpr double kLeastShare = 0.05;

// Waits until `counter` is no longer `seen`; returns its new value.
uint64_t waitChange(const std::atomic<uint64_t>& counter, uint64_t seen) {
  uint64_t value = counter.load(std::memory_order_acquire);
  for (int round = 0; value == seen; ++round) {
    if (round < kSpinRounds) {
      relax();
    } else if (round < kSpinRounds + kYieldRounds) {
      std::this_thread::yield();
    } else {
      counter.wait(seen, std::memory_order_acquire);
    }
    value = counter.load(std::memory_order_acquire);
  }
  return value;
}

inline int32_t wireOf(uint64_t packed) { return static_cast<int32_t>((packed >> 2) & ((1u << 24) - 1)); }
inline LogicValue valueOf(uint64_t packed) { return static_cast<LogicValue>(packed & 3); }

// Stores the values of events [begin, end) on their wires.
template <class Packed>
void store(StoredValue* values, const Packed* events, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) values[wireOf(events[i])] = stored(valueOf(events[i]));
}

}  // namespace

template <class Packed>
WaveWorkers<Packed>::WaveWorkers(const Netlist& netlist, bool early, int32_t threads,
                                 std::span<const StoredValue> values)
    : netlist_(netlist),
      early_(early),
      logLimit_(std::max<size_t>(4096, values.size() / 8)) {
  log_.reserve(logLimit_);
  for (int32_t t = 0; t < std::max(threads, 1); ++t) {
    auto worker = std::make_unique<Worker>();
    worker->values.assign(values.begin(), values.end());
    worker->created.reserve(kFirstCreated);
    workers_.push_back(std::move(worker));
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::system_error(ENOMEM, std::generic_category());
  pthread_attr_setstacksize(&attributes, STACK_BYTES);
  for (size_t t = 1; t < workers_.size(); ++t) {
    Worker& worker = *workers_[t];
    worker.owner = this;
    worker.index = t;
    const int error = pthread_create(&worker.thread, &attributes, &threadMain, &worker);
    if (error != 0) {
      pthread_attr_destroy(&attributes);
      stopThreads();
      throw std::system_error(error, std::generic_category(), "a thread could not start");
    }
    worker.running = true;
  }
  pthread_attr_destroy(&attributes);
}

template <class Packed>
void* WaveWorkers<Packed>::threadMain(void* worker) {
  Worker& w = *static_cast<Worker*>(worker);
  w.owner->serve(w.index);
  return nullptr;
}

template <class Packed>
void WaveWorkers<Packed>::stopThreads() {
  generation_.store(kStop, std::memory_order_release);
  generation_.notify_all();
  for (auto& worker : workers_) {
    if (worker->running) pthread_join(worker->thread, nullptr);
    worker->running = false;
  }
}

template <class Packed>
WaveWorkers<Packed>::~WaveWorkers() {
  stopThreads();
}

template <class Packed>
void WaveWorkers<Packed>::start(std::span<const Packed> events,
                                std::span<const StoredValue> values) {
  events_ = events;
  source_ = resync_ ? values : std::span<const StoredValue>();
  if (resync_) log_.clear();
  resync_ = false;
  // The caller's share is smaller, for it stores the last wave meanwhile.
  const size_t n = events.size();
  const size_t others = workers_.size() - 1;
  const double own = others == 0 ? 1.0 : ownShare_;
  shareEnds_.resize(workers_.size());
  for (size_t t = 0; t < workers_.size(); ++t) {
    shareEnds_[t] = t + 1 == workers_.size()
                        ? n
                        : static_cast<size_t>(static_cast<double>(n) * (own + static_cast<double>(t)) /
                                              (own + static_cast<double>(others)));
  }
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
}

template <class Packed>
bool WaveWorkers<Packed>::finish() {
  handleWave(0);
  const uint64_t target = generation_.load(std::memory_order_relaxed) * (workers_.size() - 1);
  const bool othersDone = handled_.load(std::memory_order_acquire) >= target;
  ownShare_ = std::clamp(ownShare_ + (othersDone ? -kShareStep : kShareStep), kLeastShare, 1.0);
  for (uint64_t handled = handled_.load(std::memory_order_acquire); handled < target;) {
    handled = waitChange(handled_, handled);
  }
  log_.clear();
  work_ = 0;
  created_ = 0;
  bool ok = true;
  for (const auto& worker : workers_) {
    work_ += worker->work;
    created_ += worker->created.size();
    ok = ok && !worker->failed;
  }
  return ok;
}

template <class Packed>
void WaveWorkers<Packed>::serve(size_t index) {
  uint64_t seen = 0;
  for (;;) {
    const uint64_t generation = waitChange(generation_, seen);
    if (generation == kStop) return;
    seen = generation;
    handleWave(index);
  }
}

template <class Packed>
void WaveWorkers<Packed>::handleWave(size_t index) {
  Worker& worker = *workers_[index];
  {
    const std::span<const Packed> events = events_;
    StoredValue* const values = worker.values.data();
    if (!source_.empty()) {
      std::memcpy(values, source_.data(), source_.size());
    } else {
      for (const uint32_t change : log_) values[change >> 2] = stored(change & 3);
    }
    const size_t n = events.size();
    const size_t begin = index == 0 ? 0 : shareEnds_[index - 1];
    const size_t end = shareEnds_[index];
    store(values, events.data(), 0, begin);
    worker.created.clear();
    worker.failed = false;
    try {
      if (early_) {
        handleShare<true>(worker, begin, end);
      } else {
        handleShare<false>(worker, begin, end);
      }
    } catch (const std::bad_alloc&) {
      worker.failed = true;
      store(values, events.data(), begin, end);
    }
    if (index != 0) {
      handled_.fetch_add(1, std::memory_order_release);
      handled_.notify_all();
    }
    store(values, events.data(), end, n);
  }
}

// The loop's handling of one event (see Simulator::Run::step), for the
// events of a share, creating events into the worker's list.
template <class Packed>
template <bool kEarly>
void WaveWorkers<Packed>::handleShare(Worker& worker, size_t begin, size_t end) {
  constexpr size_t kFar = 16;
  constexpr size_t kMiddle = 8;
  StoredValue* const values = worker.values.data();
  const Packed* const events = events_.data();
  const FanoutEntry* const fanout = netlist_.fanoutData();
  const uint32_t* const starts = netlist_.fanoutStarts();
  auto& created = worker.created;
  int64_t work = 0;
  for (size_t i = begin; i < end; ++i) {
    if (i + kFar < end) __builtin_prefetch(starts + wireOf(events[i + kFar]));
    if (i + kMiddle < end) __builtin_prefetch(fanout + starts[wireOf(events[i + kMiddle])]);
    const int32_t wire = wireOf(events[i]);
    const LogicValue value = valueOf(events[i]);
    const FanoutEntry* const first = fanout + starts[wire];
    const FanoutEntry* const last = fanout + starts[wire + 1];
    work += 1 + (last - first);
    const LogicValue old = loaded(values[wire]);
    if constexpr (kEarly) values[wire] = stored(value);
    for (const FanoutEntry* gate = first; gate != last; ++gate) {
      const auto [before, after] = gateChange<kEarly>(*gate, values, wire, old, value);
      if (after != before) {
        created.push_back({(static_cast<uint32_t>(gate->out) << 2) | static_cast<uint32_t>(after),
                           gate->delay});
      }
    }
    if constexpr (!kEarly) values[wire] = stored(value);
  }
  worker.work = work;
}

template class WaveWorkers<uint32_t>;
template class WaveWorkers<uint64_t>;
