#ifndef GATESIM_ENGINE_EVENT_QUEUE_H
#define GATESIM_ENGINE_EVENT_QUEUE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "netlist/big_array.h"
#include "netlist/types.h"

// A pending change of a wire's value.
struct Event {
  int32_t time;      // when the change takes effect
  LogicValue value;  // the value the wire takes
  int32_t wire;      // the wire (its index in the netlist)
  int64_t sequence;  // the event's number in the order events were created
};

// Pending events, taken out earliest time first and, at equal times, in the
// order they were pushed (which is the order of their sequence numbers).
//
// Push and pop take constant time. Events are kept in a ring of per-time
// buckets covering the next `window` time units from the time being
// handled; each bucket is a first-in first-out run of fixed-size chunks
// taken from a pool and given back once read, so that the queue neither
// copies events nor asks the system for fresh memory as it runs. An event
// further ahead (a stimulus record, a delay longer than the window) waits in
// a heap until its time comes into the ring. Events later than the end time
// are never handled: they are not stored, only the earliest of their times
// is kept.
//
// An event is stored packed in a Word: the wire (its index) in bits 2 to 25 and
// the value in the low 2. A 64-bit Word keeps the sequence number in its top
// 38 bits; a 32-bit one (CompactEventQueue) drops it, for a run that never
// shows it, so that a waiting event takes half the memory.
template <class Word>
class BasicEventQueue {
 public:
  static_assert(sizeof(Word) == 8 || sizeof(Word) == 4);
  using Packed = Word;
  static constexpr bool kNumbered = sizeof(Word) == 8;
  static constexpr int32_t MAX_WIRE = (1 << 24) - 1;
  static Packed pack(int32_t wire, LogicValue value, int64_t sequence) {
    const auto change = static_cast<Packed>((static_cast<uint32_t>(wire) << 2) | value);
    if constexpr (kNumbered) return (static_cast<uint64_t>(sequence) << 26) | change;
    return change;
  }
  static int32_t wireOf(Packed p) { return static_cast<int32_t>((p >> 2) & MAX_WIRE); }
  static LogicValue valueOf(Packed p) { return static_cast<LogicValue>(p & 3); }
  // The event's number; 0 in a CompactEventQueue.
  static int64_t sequenceOf(Packed p) {
    if constexpr (kNumbered) return static_cast<int64_t>(p >> 26);
    return 0;
  }
  // The wire and value of an event without its number.
  static uint32_t changeOf(Packed p) { return static_cast<uint32_t>(p & ((1u << 26) - 1)); }

  // `endTime`: the last time handled. `longestDelay`: the longest step
  // between the time being handled and a new event that is usual; longer
  // ones still work, through the heap.
  explicit BasicEventQueue(int32_t endTime = MAX_TIME, int32_t longestDelay = MAX_TIME);
  BasicEventQueue(const BasicEventQueue&) = delete;
  BasicEventQueue& operator=(const BasicEventQueue&) = delete;

  // Adds an event. REQUIRES: 0 <= time, not earlier than the last event
  // taken out, and a wire index of at most MAX_WIRE.
  void push(const Event& event) {
    push(event.time, pack(event.wire, event.value, event.sequence));
  }
  void push(int64_t time, Packed packed) {
    if (time > endTime_) {
      if (time < earliestLate_) earliestLate_ = time;
    } else if (time - current_ < window_) {
      append(buckets_[time & mask_], packed);
      ++stored_;
    } else {
      pushFar(static_cast<int32_t>(time), packed);
    }
  }

  // Adds an event `delay` time units after the time of the last event taken
  // out (0 before the first): the same as push(that time + delay, packed),
  // with a shortcut for short delays. REQUIRES: delay >= 0.
  void pushAfter(int32_t delay, Packed packed) {
    if (static_cast<uint32_t>(delay) < kNearDelays) {
      Bucket* const bucket = near_[delay];
      if (bucket != nullptr) {
        append(*bucket, packed);
        ++stored_;
        return;
      }
    }
    push(current_ + delay, packed);
  }

  // True when every delay from 0 to `longest` reaches a bucket of the ring
  // at or before the end time, so that pushWhen may take it.
  bool nearCovers(int32_t longest) const {
    return static_cast<uint32_t>(longest) < kNearDelays && near_[longest] != nullptr;
  }
  // The same as `if (push) pushAfter(delay, packed)` without a branch on
  // `push` in the usual case: the event is written in either case and the
  // bucket's end moves past it only when `push` is true. The events pushed
  // so are counted afterwards, by countPushed. REQUIRES: nearCovers(delay).
  [[gnu::always_inline]] void pushWhen(bool push, int32_t delay, Packed packed) {
    Bucket* const bucket = near_[delay];
    Packed* write = bucket->write;
    if (atChunkEnd(write)) [[unlikely]] {
      if (!push) return;
      write = addChunk(*bucket);
    }
    *write = packed;
    bucket->write = write + push;
  }
  void countPushed(size_t pushed) { stored_ += pushed; }

  // True when no event at or before the end time is stored.
  bool empty() const { return stored_ == 0; }
  // The number of stored events.
  size_t size() const { return stored_; }

  // Takes out the earliest stored event. Returns false when there is none.
  bool pop(int32_t& time, Packed& packed) {
    Bucket* bucket = near_[0];
    Packed* read = bucket->read;
    if (read == bucket->write || atChunkEnd(read)) {
      if (read == bucket->write) {
        if (stored_ == 0) return false;
        bucket = &advance();
      } else {
        nextChunk(*bucket);
      }
      read = bucket->read;
    }
    packed = *read;
    bucket->read = read + 1;
    --stored_;
    time = static_cast<int32_t>(current_);
    return true;
  }

  // The earliest stored event, left in place. REQUIRES: !empty()
  Event top();
  // Removes the earliest stored event. REQUIRES: !empty()
  void pop();

  // Some of the events still waiting at the time of the last one taken out,
  // the next one first: those up to the end of the chunk being read.
  std::span<const Packed> pendingNow() const {
    const Bucket& bucket = *near_[0];
    const Packed* const end =
        bucket.head == bucket.tail ? bucket.write : bucket.head->events + kChunkEvents;
    return {bucket.read, end};
  }
  // Calls visit(packed) for every event still waiting at the time of the
  // last one taken out, in the order they will come out.
  template <class Visit>
  void forEachPendingNow(Visit visit) const {
    forEachRunNow([&](const Packed* from, const Packed* to) {
      for (const Packed* p = from; p < to; ++p) visit(*p);
    });
  }

  // The number of events still waiting at the time of the last one taken
  // out.
  size_t countNow() const {
    size_t count = 0;
    forEachRunNow([&](const Packed* from, const Packed* to) { count += to - from; });
    return count;
  }
  // Copies the first `count` of those events, in order, to `out`.
  // REQUIRES: count <= countNow()
  void copyNow(Packed* out, size_t count) const {
    forEachRunNow([&](const Packed* from, const Packed* to) {
      const size_t take = std::min<size_t>(count, to - from);
      out = std::copy(from, from + take, out);
      count -= take;
    });
  }
  // Takes out the first `count` of them. REQUIRES: count <= countNow()
  void dropNow(size_t count) {
    Bucket& bucket = buckets_[current_ & mask_];
    stored_ -= count;
    while (count > 0) {
      if (atChunkEnd(bucket.read)) nextChunk(bucket);
      const Packed* const end =
          bucket.head == bucket.tail ? bucket.write : bucket.head->events + kChunkEvents;
      const size_t take = std::min<size_t>(count, end - bucket.read);
      bucket.read += take;
      count -= take;
    }
  }

  // True when an event later than the end time was pushed; the earliest
  // such time, held at the top of the 32-bit range.
  bool lateEventPushed() const { return earliestLate_ != kNoLate; }
  int32_t earliestLateTime() const {
    return static_cast<int32_t>(std::min<int64_t>(earliestLate_, INT32_MAX));
  }

 private:
  // A chunk fills 32 KiB and starts at a multiple of that, so that a
  // pointer just past its last event is a multiple of it too.
  static constexpr size_t kChunkBytes = size_t{1} << 15;
  static constexpr uint32_t kChunkEvents = (kChunkBytes - sizeof(void*)) / sizeof(Packed);
  static constexpr uint32_t kNearDelays = 64;
  struct Chunk {
    Chunk* next;
    Packed events[kChunkEvents];
  };
  static_assert(sizeof(Chunk) == kChunkBytes);
  static bool atChunkEnd(const Packed* p) {
    return (reinterpret_cast<uintptr_t>(p) & (kChunkBytes - 1)) == 0;
  }
  // A run of chunks, read at `read` in `head` and written at `write` in
  // `tail`; it holds no event when read == write. Either pointer stands at
  // a chunk's end until the next event is taken or added; both are null
  // before the first chunk.
  struct Bucket {
    Packed* read = nullptr;
    Packed* write = nullptr;
    Chunk* head = nullptr;
    Chunk* tail = nullptr;
  };
  // Calls visit(from, to) for each stretch of a chunk that holds events
  // still waiting at the time of the last one taken out, in order.
  template <class Visit>
  void forEachRunNow(Visit visit) const {
    const Bucket& bucket = buckets_[current_ & mask_];
    const Packed* from = bucket.read;
    for (const Chunk* chunk = bucket.head; chunk != nullptr; chunk = chunk->next) {
      const Packed* const end = chunk == bucket.tail ? bucket.write : chunk->events + kChunkEvents;
      if (from < end) visit(from, end);
      if (chunk->next != nullptr) from = chunk->next->events;
    }
  }
  void append(Bucket& bucket, Packed packed) {
    Packed* write = bucket.write;
    if (atChunkEnd(write)) write = addChunk(bucket);
    *write = packed;
    bucket.write = write + 1;
  }
  struct FarEvent {
    int32_t time;
    uint64_t order;  // push order among far events
    Packed packed;
  };
  static constexpr int64_t kNoLate = std::numeric_limits<int64_t>::max();
  static bool laterFar(const FarEvent& a, const FarEvent& b);  // heap order

  // Appends a fresh chunk to the bucket; returns its first slot.
  Packed* addChunk(Bucket& bucket);
  // Moves the bucket's head on to its next chunk, giving the old one back.
  void nextChunk(Bucket& bucket);
  // Gives back every chunk of an emptied bucket.
  void release(Bucket& bucket);
  void pushFar(int32_t time, Packed packed);
  // Moves on to the next time that holds events, bringing far events whose
  // time comes into the ring. REQUIRES: stored_ > 0 and the current bucket
  // drained. Returns the new current bucket, its head ready to read.
  Bucket& advance();
  // Moves the far events with times up to `last` into their buckets.
  void bringIn(int64_t last);
  // Points near_ at the buckets of the next kNearDelays times.
  void aimNear();

  int64_t endTime_;
  int64_t window_;  // a power of two
  int64_t mask_;
  int64_t current_ = 0;  // the time being handled
  size_t stored_ = 0;
  std::vector<Bucket> buckets_;
  // near_[d]: the bucket of time current_ + d, or null when that time is
  // after the end time or outside the ring. (near_[0], the bucket being
  // read, is never null: no event after the end time is stored, so the
  // current time never passes it.)
  Bucket* near_[kNearDelays];
  std::vector<Chunk*> freeChunks_;
  std::vector<std::unique_ptr<Chunk[], void (*)(Chunk*)>> slabs_;  // all chunks, 2 MiB each
  std::vector<FarEvent> far_;  // a min-heap on (time, order)
  uint64_t farOrder_ = 0;
  int64_t earliestLate_ = kNoLate;
};

using EventQueue = BasicEventQueue<uint64_t>;
using CompactEventQueue = BasicEventQueue<uint32_t>;
extern template class BasicEventQueue<uint64_t>;
extern template class BasicEventQueue<uint32_t>;

#endif  // GATESIM_ENGINE_EVENT_QUEUE_H
