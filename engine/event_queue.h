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
// Push and pop take constant time (amortized). Events are kept in a ring
// of per-time buckets covering the next `window` time units from the time
// being handled; each bucket is one array of events, read from its front
// and written at its back, that grows by doubling when it fills (its events
// copied once, the ones already read left behind) and whose memory goes
// back to a pool of arrays once it is read, so that the queue asks the
// system for fresh memory only while the busiest times grow. An event
// further ahead (a stimulus record, a delay longer than the window) waits in
// a heap until its time comes into the ring. Events later than the end time
// are never handled: they are not stored, only the earliest of their times
// is kept.
//
// The event loop's lean form pushes without a test (see LeanBuckets): into
// the buckets of the next kNearDelays times, made big enough beforehand
// for all it may push until it next looks, and into buckets that only
// collect for the times after the end.
//
// An event is stored packed in a Word: the wire (its index) in bits 2 to 25 and
// the value in the low 2. A 64-bit Word keeps the sequence number in its top
// 38 bits; a 32-bit one (CompactEventQueue) drops it, for a run that never
// shows it, so that a waiting event takes half the memory. Bits 26 to 31 of
// a 32-bit Word are not part of the event: the lean form may leave a delay
// there.
template <class Word>
class BasicEventQueue {
 public:
  static_assert(sizeof(Word) == 8 || sizeof(Word) == 4);
  using Packed = Word;
  static constexpr bool kNumbered = sizeof(Word) == 8;
  static constexpr int32_t MAX_WIRE = (1 << 24) - 1;
  static constexpr uint32_t kNearDelays = 64;
  static constexpr size_t kSlack = 32;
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

  // An array of events of one time: read at `read`, written at `write`,
  // with room up to `limit`; it holds no event when read == write. All
  // null before it first holds an event. Every slot of the array, and
  // kSlack slots past `limit`, holds some event of this queue (zero, or
  // one written before), so that the loop may read ahead of `write`
  // without a test, for the wires to fetch ahead.
  struct Bucket {
    Packed* read = nullptr;
    Packed* write = nullptr;
    Packed* limit = nullptr;
    Packed* base = nullptr;  // the array's start
  };

  // `endTime`: the last time handled. `longestDelay`: the longest step
  // between the time being handled and a new event that is usual; longer
  // ones still work, through the heap.
  explicit BasicEventQueue(int32_t endTime = MAX_TIME, int32_t longestDelay = MAX_TIME);
  ~BasicEventQueue();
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

  // True when no event at or before the end time is stored.
  bool empty() const { return stored_ == 0; }
  // The number of stored events.
  size_t size() const { return stored_; }

  // Takes out the earliest stored event. Returns false when there is none.
  bool pop(int32_t& time, Packed& packed) {
    Bucket* bucket = near_[0];
    if (bucket->read == bucket->write) {
      if (stored_ == 0) return false;
      bucket = &advance();
    }
    packed = *bucket->read++;
    --stored_;
    time = static_cast<int32_t>(current_);
    return true;
  }
  // Puts the event just taken out back in front. REQUIRES: an event was
  // taken out by pop() and nothing pushed or popped since.
  void unpop() {
    --near_[0]->read;
    ++stored_;
  }

  // The earliest stored event, left in place. REQUIRES: !empty()
  Event top();
  // Removes the earliest stored event. REQUIRES: !empty()
  void pop();

  // The events still waiting at the time of the last one taken out, the
  // next one first.
  std::span<const Packed> pendingNow() const { return {near_[0]->read, near_[0]->write}; }
  // Calls visit(packed) for each of them, in order.
  template <class Visit>
  void forEachPendingNow(Visit visit) const {
    for (const Packed p : pendingNow()) visit(p);
  }
  // Their number.
  size_t countNow() const { return pendingNow().size(); }
  // Takes out the first `count` of them. REQUIRES: count <= countNow()
  void dropNow(size_t count) {
    near_[0]->read += count;
    stored_ -= count;
  }

  // True when an event later than the end time was pushed; the earliest
  // such time, held at the top of the 32-bit range.
  bool lateEventPushed() const { return earliestLate_ != kNoLate; }
  int32_t earliestLateTime() const {
    return static_cast<int32_t>(std::min<int64_t>(earliestLate_, INT32_MAX));
  }

  // The lean form's buckets: bucket(d) takes the events `d` time units after
  // the current time, d < kNearDelays, pushed by writing at its `write`
  // and moving that on, without a test for room; reserve() makes the room
  // first and settle() counts what was pushed since. The bucket of a time
  // after the end only collects: settle() notes its time as a late one and
  // empties it. A pop(), push or next() needs a settle() before it.
  class LeanBuckets {
   public:
    Bucket* const* buckets() const { return lean_; }
    Bucket& current() const { return *lean_[0]; }
    int32_t time() const { return static_cast<int32_t>(queue_.current_); }
    // Starts pushing through the buckets after other pushes or pops, with
    // the delays of bit set in `delays` only.
    void begin(uint64_t delays) { queue_.leanBegin(delays); }
    // Makes room for `room` events in every bucket (throws
    // std::bad_alloc). REQUIRES: settled.
    void reserve(size_t room) { queue_.leanReserve(room); }
    // Counts the events pushed since the last settle() (or reserve()): the
    // queue's size takes those of times up to the end. Returns them all.
    size_t settle() { return queue_.leanSettle(); }
    // Moves on to the next time that holds events; false when none is left.
    // REQUIRES: current() read to its end, and settled.
    bool next() {
      if (queue_.stored_ == 0) return false;
      queue_.advance();
      return true;
    }
    // Takes out `count` events read from current() since the last time
    // it was told: current().read moves on by them.
    void taken(size_t count) { queue_.stored_ -= count; }

   private:
    friend class BasicEventQueue;
    explicit LeanBuckets(BasicEventQueue& queue) : queue_(queue), lean_(queue.lean_) {}
    BasicEventQueue& queue_;
    Bucket* const* lean_;
  };
  LeanBuckets lean() { return LeanBuckets(*this); }

 private:
  struct FarEvent {
    int32_t time;
    uint64_t order;  // push order among far events
    Packed packed;
  };
  static constexpr int64_t kNoLate = std::numeric_limits<int64_t>::max();
  static bool laterFar(const FarEvent& a, const FarEvent& b);  // heap order

  void append(Bucket& bucket, Packed packed) {
    if (bucket.write == bucket.limit) grow(bucket, 1);
    *bucket.write++ = packed;
  }
  // Gives the bucket room for at least `room` more events, keeping those
  // not yet read. Throws std::bad_alloc.
  void grow(Bucket& bucket, size_t room);
  // Gives a read bucket's array back to the pool.
  void release(Bucket& bucket);
  void pushFar(int32_t time, Packed packed);
  // Moves on to the next time that holds events, bringing far events whose
  // time comes into the ring. REQUIRES: stored_ > 0 and the current bucket
  // drained. Returns the new current bucket.
  Bucket& advance();
  // Moves the far events with times up to `last` into their buckets.
  void bringIn(int64_t last);
  // Points near_ and lean_ at the buckets of the next kNearDelays times.
  void aimNear();
  void leanBegin(uint64_t delays);
  void leanReserve(size_t room);
  size_t leanSettle();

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
  // lean_[d]: near_[d], or late_[d] where that is null; mark_[d]: where its
  // writing stood at the last settle.
  Bucket* lean_[kNearDelays];
  Packed* mark_[kNearDelays];
  Bucket late_[kNearDelays];
  std::vector<uint32_t> leanDelays_;  // the delays the lean form pushes at
  struct Block {
    Packed* data;
    size_t capacity;
  };
  std::vector<Block> pool_;  // arrays of read buckets, for reuse
  std::vector<FarEvent> far_;  // a min-heap on (time, order)
  uint64_t farOrder_ = 0;
  int64_t earliestLate_ = kNoLate;
};

using EventQueue = BasicEventQueue<uint64_t>;
using CompactEventQueue = BasicEventQueue<uint32_t>;
extern template class BasicEventQueue<uint64_t>;
extern template class BasicEventQueue<uint32_t>;

#endif  // GATESIM_ENGINE_EVENT_QUEUE_H
