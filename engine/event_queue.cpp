#include "engine/event_queue.h"

#include <algorithm>
#include <bit>
#include <new>

namespace {

// The ring covers at least this many time units ahead, so that stimulus
// records of a short run never wait in the heap.
constexpr int64_t kShortestWindow = 1024;
constexpr int64_t kLongestWindow = int64_t{1} << 16;
// A bucket's first array holds this many events.
constexpr size_t kFirstCapacity = 256;
// The pool keeps this many arrays at most.
constexpr size_t kPoolBlocks = 16;

}  // namespace

template <class Word>
bool BasicEventQueue<Word>::laterFar(const FarEvent& a, const FarEvent& b) {
  if (a.time != b.time) return a.time > b.time;
  return a.order > b.order;
}

template <class Word>
BasicEventQueue<Word>::BasicEventQueue(int32_t endTime, int32_t longestDelay)
    : endTime_(std::max(endTime, 0)) {
  const int64_t span =
      std::min<int64_t>(endTime_, std::max<int64_t>(longestDelay, kShortestWindow - 1)) + 1;
  window_ = 1;
  while (window_ < span && window_ < kLongestWindow) window_ *= 2;
  mask_ = window_ - 1;
  buckets_.resize(static_cast<size_t>(window_));
  aimNear();
}

template <class Word>
BasicEventQueue<Word>::~BasicEventQueue() {
  BigArrayAllocator<Packed> allocator;
  for (Bucket& bucket : buckets_) {
    if (bucket.base != nullptr) allocator.deallocate(bucket.base, 0);
  }
  for (Bucket& bucket : late_) {
    if (bucket.base != nullptr) allocator.deallocate(bucket.base, 0);
  }
  for (const Block& block : pool_) allocator.deallocate(block.data, 0);
}

template <class Word>
void BasicEventQueue<Word>::aimNear() {
  for (uint32_t d = 0; d < kNearDelays; ++d) {
    const int64_t time = current_ + d;
    near_[d] = time > endTime_ || d >= window_ ? nullptr : &buckets_[time & mask_];
    lean_[d] = near_[d] != nullptr ? near_[d] : &late_[d];
    mark_[d] = lean_[d]->write;
  }
}

template <class Word>
void BasicEventQueue<Word>::grow(Bucket& bucket, size_t room) {
  const size_t held = static_cast<size_t>(bucket.write - bucket.read);
  const size_t capacity = static_cast<size_t>(bucket.limit - bucket.base);
  if (held + room <= capacity && held <= capacity / 2) {
    // Half of the array or more was read: the rest moves to its front (at
    // most as many events as were read since it last moved or grew).
    std::copy(bucket.read, bucket.write, bucket.base);
    bucket.read = bucket.base;
    bucket.write = bucket.base + held;
    return;
  }
  // Capacities are powers of two, so that the pool's arrays fit the next
  // buckets' needs.
  const size_t wanted = std::bit_ceil(std::max({held + room, 2 * capacity, kFirstCapacity}));
  // An array of the pool that is big enough, or a new one: for an empty
  // bucket the biggest, which copies nothing now and may spare a copy
  // later (the buckets of a busy run take the arrays of the times before
  // them); otherwise the smallest.
  size_t best = pool_.size();
  for (size_t i = 0; i < pool_.size(); ++i) {
    if (pool_[i].capacity < wanted) continue;
    if (best == pool_.size() || (held == 0) == (pool_[i].capacity > pool_[best].capacity)) best = i;
  }
  Block block{};
  if (best < pool_.size()) {
    block = pool_[best];
    pool_[best] = pool_.back();
    pool_.pop_back();
  } else {
    // Zeros, so that every slot of an array holds an event, written or not
    // (see Bucket).
    block = {BigArrayAllocator<Packed>().allocate(wanted + kSlack), wanted};
    std::fill_n(block.data, wanted + kSlack, Packed{0});
  }
  std::copy(bucket.read, bucket.write, block.data);
  release(bucket);
  bucket.base = block.data;
  bucket.read = block.data;
  bucket.write = block.data + held;
  bucket.limit = block.data + block.capacity;
}

template <class Word>
void BasicEventQueue<Word>::release(Bucket& bucket) {
  if (bucket.base == nullptr) return;
  Block block{bucket.base, static_cast<size_t>(bucket.limit - bucket.base)};
  bucket = Bucket();
  if (pool_.size() < kPoolBlocks) {
    pool_.push_back(block);
    return;
  }
  // A full pool keeps its biggest arrays.
  const auto smallest = std::min_element(
      pool_.begin(), pool_.end(), [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
  if (smallest->capacity < block.capacity) std::swap(*smallest, block);
  BigArrayAllocator<Packed>().deallocate(block.data, 0);
}

template <class Word>
void BasicEventQueue<Word>::pushFar(int32_t time, Packed packed) {
  far_.push_back({time, farOrder_++, packed});
  std::push_heap(far_.begin(), far_.end(), laterFar);
  ++stored_;
}

template <class Word>
void BasicEventQueue<Word>::bringIn(int64_t last) {
  // A bucket that comes into the ring is empty, and the far events for its
  // time were all pushed before any event that goes into it directly, so
  // appending them in heap order keeps the order of creation.
  while (!far_.empty() && far_.front().time <= last) {
    const FarEvent event = far_.front();
    std::pop_heap(far_.begin(), far_.end(), laterFar);
    far_.pop_back();
    append(buckets_[event.time & mask_], event.packed);
  }
}

template <class Word>
typename BasicEventQueue<Word>::Bucket& BasicEventQueue<Word>::advance() {
  for (;;) {
    release(buckets_[current_ & mask_]);
    if (stored_ == far_.size()) {
      current_ = far_.front().time;  // the ring is empty: jump ahead
    } else {
      ++current_;
    }
    bringIn(current_ + window_ - 1);
    Bucket& bucket = buckets_[current_ & mask_];
    if (bucket.read != bucket.write) {
      aimNear();
      return bucket;
    }
  }
}

template <class Word>
void BasicEventQueue<Word>::leanBegin(uint64_t delays) {
  leanDelays_.clear();
  for (uint32_t d = 0; d < kNearDelays; ++d) {
    if ((delays >> d) & 1) leanDelays_.push_back(d);
    mark_[d] = lean_[d]->write;
  }
}

template <class Word>
void BasicEventQueue<Word>::leanReserve(size_t room) {
  for (const uint32_t d : leanDelays_) {
    Bucket& bucket = *lean_[d];
    if (static_cast<size_t>(bucket.limit - bucket.write) < room) {
      grow(bucket, room);
      mark_[d] = bucket.write;
    }
  }
}

template <class Word>
size_t BasicEventQueue<Word>::leanSettle() {
  size_t pushed = 0;
  for (const uint32_t d : leanDelays_) {
    Bucket& bucket = *lean_[d];
    const auto count = static_cast<size_t>(bucket.write - mark_[d]);
    pushed += count;
    if (near_[d] != nullptr) {
      stored_ += count;
      mark_[d] = bucket.write;
    } else {
      if (count > 0 && current_ + d < earliestLate_) earliestLate_ = current_ + d;
      bucket.read = bucket.write = mark_[d] = bucket.base;
    }
  }
  return pushed;
}

template <class Word>
Event BasicEventQueue<Word>::top() {
  Bucket* bucket = near_[0];
  if (bucket->read == bucket->write) bucket = &advance();
  const Packed packed = *bucket->read;
  return {static_cast<int32_t>(current_), valueOf(packed), wireOf(packed), sequenceOf(packed)};
}

template <class Word>
void BasicEventQueue<Word>::pop() {
  int32_t time;
  Packed packed;
  pop(time, packed);
}

template class BasicEventQueue<uint64_t>;
template class BasicEventQueue<uint32_t>;
