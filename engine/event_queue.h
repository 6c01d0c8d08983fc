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
  int32_t wire;      // the wire's number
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
// An event is stored packed in 64 bits: the sequence number in the top 38,
// the wire number in the next 24 and the value in the low 2.
class EventQueue {
 public:
  using Packed = uint64_t;
  static constexpr int32_t MAX_WIRE = (1 << 24) - 1;
  static Packed pack(int32_t wire, LogicValue value, int64_t sequence) {
    return (static_cast<uint64_t>(sequence) << 26) | (static_cast<uint64_t>(wire) << 2) |
           static_cast<uint64_t>(value);
  }
  static int32_t wireOf(Packed p) { return static_cast<int32_t>((p >> 2) & MAX_WIRE); }
  static LogicValue valueOf(Packed p) { return static_cast<LogicValue>(p & 3); }
  static int64_t sequenceOf(Packed p) { return static_cast<int64_t>(p >> 26); }
  // The wire and value of an event without its number.
  static uint32_t changeOf(Packed p) { return static_cast<uint32_t>(p & ((1u << 26) - 1)); }

  // `endTime`: the last time handled. `longestDelay`: the longest step
  // between the time being handled and a new event that is usual; longer
  // ones still work, through the heap.
  explicit EventQueue(int32_t endTime = MAX_TIME, int32_t longestDelay = MAX_TIME);
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Adds an event. REQUIRES: 0 <= time, not earlier than the last event
  // taken out, and a wire number of at most MAX_WIRE.
  void push(const Event& event) {
    push(event.time, pack(event.wire, event.value, event.sequence));
  }
  void push(int64_t time, Packed packed) {
    if (time > endTime_) {
      if (time < earliestLate_) earliestLate_ = time;
    } else if (time - current_ < window_) {
      Bucket& bucket = buckets_[time & mask_];
      if (bucket.tailUsed == kChunkEvents) addChunk(bucket);
      bucket.tail->events[bucket.tailUsed++] = packed;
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
        if (bucket->tailUsed == kChunkEvents) addChunk(*bucket);
        bucket->tail->events[bucket->tailUsed++] = packed;
        ++stored_;
        return;
      }
    }
    push(current_ + delay, packed);
  }

  // True when no event at or before the end time is stored.
  bool empty() const { return stored_ == 0; }
  // The number of stored events.
  size_t size() const { return stored_; }

  // Takes out the earliest stored event. Returns false when there is none.
  bool pop(int32_t& time, Packed& packed) {
    Bucket* bucket = &buckets_[current_ & mask_];
    if (bucket->head == bucket->tail && bucket->headUsed == bucket->tailUsed) {
      if (stored_ == 0) return false;
      bucket = &advance();
    } else if (bucket->headUsed == kChunkEvents) {
      nextChunk(*bucket);
    }
    packed = bucket->head->events[bucket->headUsed++];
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
    const Bucket& bucket = buckets_[current_ & mask_];
    if (bucket.head == nullptr) return {};
    const uint32_t end = bucket.head == bucket.tail ? bucket.tailUsed : kChunkEvents;
    return {bucket.head->events + bucket.headUsed, bucket.head->events + end};
  }
  // Calls visit(packed) for every event still waiting at the time of the
  // last one taken out, in the order they will come out.
  template <class Visit>
  void forEachPendingNow(Visit visit) const {
    const Bucket& bucket = buckets_[current_ & mask_];
    uint32_t from = bucket.headUsed;
    for (const Chunk* chunk = bucket.head; chunk != nullptr; chunk = chunk->next, from = 0) {
      const uint32_t end = chunk == bucket.tail ? bucket.tailUsed : kChunkEvents;
      for (uint32_t i = from; i < end; ++i) visit(chunk->events[i]);
    }
  }

  // True when an event later than the end time was pushed; the earliest
  // such time, held at the top of the 32-bit range.
  bool lateEventPushed() const { return earliestLate_ != kNoLate; }
  int32_t earliestLateTime() const {
    return static_cast<int32_t>(std::min<int64_t>(earliestLate_, INT32_MAX));
  }

 private:
  static constexpr uint32_t kChunkEvents = 4096 - 1;
  static constexpr uint32_t kNearDelays = 64;
  struct Chunk {
    Chunk* next;
    Packed events[kChunkEvents];
  };
  // A run of chunks; head == tail == nullptr with both counts at
  // kChunkEvents while it holds none.
  struct Bucket {
    Chunk* head = nullptr;
    Chunk* tail = nullptr;
    uint32_t headUsed = kChunkEvents;  // events of `head` already taken out
    uint32_t tailUsed = kChunkEvents;  // events of `tail` written
  };
  struct FarEvent {
    int32_t time;
    uint64_t order;  // push order among far events
    Packed packed;
  };
  static constexpr int64_t kNoLate = std::numeric_limits<int64_t>::max();
  static bool laterFar(const FarEvent& a, const FarEvent& b);  // heap order

  // Appends a fresh chunk to the bucket.
  void addChunk(Bucket& bucket);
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
  // after the end time or outside the ring.
  Bucket* near_[kNearDelays];
  std::vector<Chunk*> freeChunks_;
  std::vector<std::unique_ptr<Chunk[], void (*)(Chunk*)>> slabs_;  // all chunks
  std::vector<FarEvent> far_;  // a min-heap on (time, order)
  uint64_t farOrder_ = 0;
  int64_t earliestLate_ = kNoLate;
};

#endif  // GATESIM_ENGINE_EVENT_QUEUE_H
