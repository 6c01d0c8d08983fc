#include "engine/event_queue.h"

#include <algorithm>

namespace {

// The ring covers at least this many time units ahead, so that stimulus
// records of a short run never wait in the heap.
constexpr int64_t kShortestWindow = 1024;
constexpr int64_t kLongestWindow = int64_t{1} << 16;
// A bucket that grew beyond this many events gives its memory back once drained.
constexpr size_t kKeptCapacity = size_t{1} << 16;

}  // namespace

bool EventQueue::laterFar(const FarEvent& a, const FarEvent& b) {
  if (a.time != b.time) return a.time > b.time;
  return a.order > b.order;
}

EventQueue::EventQueue(int32_t endTime, int32_t longestDelay) : endTime_(std::max(endTime, 0)) {
  const int64_t span =
      std::min<int64_t>(endTime_, std::max<int64_t>(longestDelay, kShortestWindow - 1)) + 1;
  window_ = 1;
  while (window_ < span && window_ < kLongestWindow) window_ *= 2;
  mask_ = window_ - 1;
  buckets_.resize(static_cast<size_t>(window_));
}

void EventQueue::pushFar(int32_t time, Packed packed) {
  far_.push_back({time, farOrder_++, packed});
  std::push_heap(far_.begin(), far_.end(), laterFar);
  ++stored_;
}

void EventQueue::bringIn(int64_t last) {
  // A bucket that comes into the ring is empty, and the far events for its
  // time were all pushed before any event that goes into it directly, so
  // appending them in heap order keeps the order of creation.
  while (!far_.empty() && far_.front().time <= last) {
    const FarEvent event = far_.front();
    std::pop_heap(far_.begin(), far_.end(), laterFar);
    far_.pop_back();
    buckets_[event.time & mask_].events.push_back(event.packed);
  }
}

EventQueue::Bucket& EventQueue::advance() {
  for (;;) {
    Bucket& done = buckets_[current_ & mask_];
    if (done.events.capacity() > kKeptCapacity) {
      std::vector<Packed>().swap(done.events);
    } else {
      done.events.clear();
    }
    done.head = 0;
    if (stored_ == far_.size()) {
      current_ = far_.front().time;  // the ring is empty: jump ahead
    } else {
      ++current_;
    }
    bringIn(current_ + window_ - 1);
    Bucket& bucket = buckets_[current_ & mask_];
    if (bucket.head < bucket.events.size()) return bucket;
  }
}

Event EventQueue::top() {
  Bucket* bucket = &buckets_[current_ & mask_];
  if (bucket->head == bucket->events.size()) bucket = &advance();
  const Packed packed = bucket->events[bucket->head];
  return {static_cast<int32_t>(current_), valueOf(packed), wireOf(packed), sequenceOf(packed)};
}

void EventQueue::pop() {
  int32_t time;
  Packed packed;
  pop(time, packed);
}
