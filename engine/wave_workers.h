#ifndef GATESIM_ENGINE_WAVE_WORKERS_H
#define GATESIM_ENGINE_WAVE_WORKERS_H

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "netlist/big_array.h"
#include "netlist/netlist.h"
#include "netlist/types.h"

// An event created by a wave: its change (the output wire's index << 2 |
// its value) and the delay after the wave's time at which it takes effect.
struct CreatedEvent {
  uint32_t change;
  int32_t delay;
};

// Threads that see the fan-out of one wave of events at a time, exactly as
// the event loop would one event after the other.
//
// A wave is a run of events of one time unit, known in full before the
// first is handled: the events waiting at that time when the wave starts.
// Handling an event reads the wires' values as the events before it left
// them and writes only its own wire, and the events it creates wait after
// the whole wave. So every thread keeps its own copy of the values, and
// thread k, given the k-th share of the wave, first stores the values of the
// events before its share (a byte each), then handles its share in full:
// the events it creates are, in the order it creates them, exactly the
// events the loop would create for that share, and the shares' lists, one
// after the other, are the loop's list. After its share a thread stores the
// rest of the wave's values, while the caller takes the created events.
//
// The caller (the event loop) keeps the wires' values of record, the
// history and the event list; it tells the threads of every event it
// handles on its own (handledAlone), so that their copies stay the same as
// its values, or asks them to copy its values afresh (resync).
//
// Packed is the event queue's word: the change in its low 26 bits.
// Memory straight from the system, for what the threads fill: a thread
// that asks the C library's allocator for memory is given an arena of its
// own, 64 MB of address space, which a run under a limit on it (ulimit -v)
// cannot spare eight times over.
template <class T>
struct MappedAllocator {
  using value_type = T;
  MappedAllocator() = default;
  template <class U>
  MappedAllocator(const MappedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { munmap(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const MappedAllocator<U>&) const {
    return true;
  }
};

template <class Packed>
class WaveWorkers {
 public:
  // The stack of each thread: what handling a share takes, with room to
  // spare, instead of the system's 8 MB of address space.
  static constexpr size_t STACK_BYTES = size_t{256} << 10;
  // Room for the events a share creates, made before the threads start (it
  // grows as a share needs).
  static constexpr size_t kFirstCreated = 4096;

  // `threads` threads, the caller's among them, over `values`, the wires'
  // values now, by index.
  // Throws std::system_error when a thread cannot be started, and
  // std::bad_alloc.
  WaveWorkers(const Netlist& netlist, bool early, int32_t threads,
              std::span<const StoredValue> values);
  ~WaveWorkers();
  WaveWorkers(const WaveWorkers&) = delete;
  WaveWorkers& operator=(const WaveWorkers&) = delete;

  // What `threads` threads over `wires` wires take besides the waves: their
  // stacks, their copies of the values and the room for their first
  // created events.
  static size_t footprint(int32_t threads, size_t wires) {
    return static_cast<size_t>(std::max(threads, 1)) *
           (STACK_BYTES + wires + kFirstCreated * sizeof(CreatedEvent));
  }

  // An event handled outside a wave.
  void handledAlone(uint32_t change) {
    if (log_.size() < logLimit_) {
      log_.push_back(change);
    } else {
      resync_ = true;
    }
  }
  // The copies are to be made again from the caller's values before the
  // next wave (after events the caller did not tell of).
  void resync() { resync_ = true; }
  bool resyncing() const { return resync_; }

  // Starts the fan-out of the wave `events`, which stay unchanged until
  // the finish() of the next wave (or the destructor). `values` are the
  // caller's values before the wave, read when the copies are made afresh:
  // they stay unchanged until finish() returns.
  void start(std::span<const Packed> events, std::span<const StoredValue> values);

  // Handles the caller's share of the wave, then waits for the others'.
  // Returns false when a thread ran out of memory. Then work() is the wave's work (one for each event and one for
  // each gate input it reaches) and forEachCreated() gives its events.
  bool finish();
  int64_t work() const { return work_; }
  size_t created() const { return created_; }
  template <class Visit>
  void forEachCreated(Visit visit) const {
    for (const auto& worker : workers_) {
      for (const CreatedEvent& event : worker->created) visit(event);
    }
  }

  // Forgets the wave: the caller handles it one event after the other
  // after all, and the copies are made afresh before the next wave.
  void rollBack() { resync_ = true; }

 private:
  struct Worker {
    BigArray<StoredValue> values;
    std::vector<CreatedEvent, MappedAllocator<CreatedEvent>> created;
    int64_t work = 0;
    bool failed = false;
    WaveWorkers* owner = nullptr;
    size_t index = 0;
    pthread_t thread{};
    bool running = false;
  };
  static void* threadMain(void* worker);
  void stopThreads();
  // The thread of worker `index` (from 1): waits for each wave and
  // handles it.
  void serve(size_t index);
  // Worker `index`'s part of the wave: its share and the values of the
  // rest. Worker 0 is the caller's, in finish().
  void handleWave(size_t index);
  template <bool kEarly>
  void handleShare(Worker& worker, size_t begin, size_t end);

  const Netlist& netlist_;
  const bool early_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<uint32_t> log_;  // changes handled alone since the last wave
  size_t logLimit_;
  bool resync_ = false;

  // The wave being handled, as the threads see it.
  std::span<const Packed> events_;
  std::span<const StoredValue> source_;  // the values to copy afresh, or empty
  std::vector<size_t> shareEnds_;        // where each worker's share ends
  // The caller's share against another thread's, which follows the load:
  // it grows a little after each wave whose other shares were not done when
  // the caller's was, and shrinks after each wave whose were.
  double ownShare_ = 0.5;
  std::atomic<uint64_t> generation_{0};  // the number of waves started; kStop to stop
  std::atomic<uint64_t> handled_{0};     // the shares handled, over all waves
  int64_t work_ = 0;
  size_t created_ = 0;
};

extern template class WaveWorkers<uint32_t>;
extern template class WaveWorkers<uint64_t>;

#endif  // GATESIM_ENGINE_WAVE_WORKERS_H
