#include "engine/event_queue.h"

#include <algorithm>

namespace {

// The ring covers at least this many time units ahead, so that stimulus
// records of a short run never wait in the heap.
constexpr int64_t kShortestWindow = 1024;
constexpr int64_t kLongestWindow = int64_t{1} << 16;
// Chunks are made this many at a time.
constexpr size_t kSlabChunks = 64;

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
void BasicEventQueue<Word>::aimNear() {
  for (uint32_t d = 0; d < kNearDelays; ++d) {
    const int64_t time = current_ + d;
    near_[d] = time > endTime_ || d >= window_ ? nullptr : &buckets_[time & mask_];
  }
}

template <class Word>
Word* BasicEventQueue<Word>::addChunk(Bucket& bucket) {
  if (freeChunks_.empty()) {
    // A slab of 2 MiB, aligned to that, holds chunks aligned to their size.
    Chunk* slab = BigArrayAllocator<Chunk>().allocate(kSlabChunks);
    slabs_.emplace_back(slab, [](Chunk* p) { BigArrayAllocator<Chunk>().deallocate(p, 0); });
    for (size_t i = kSlabChunks; i-- > 0;) freeChunks_.push_back(slab + i);
  }
  Chunk* chunk = freeChunks_.back();
  freeChunks_.pop_back();
  chunk->next = nullptr;
  if (bucket.tail == nullptr) {
    bucket.head = chunk;
    bucket.read = chunk->events;
  } else {
    bucket.tail->next = chunk;
  }
  bucket.tail = chunk;
  bucket.write = chunk->events;
  return chunk->events;
}

template <class Word>
void BasicEventQueue<Word>::nextChunk(Bucket& bucket) {
  Chunk* done = bucket.head;
  bucket.head = done->next;
  bucket.read = bucket.head->events;
  freeChunks_.push_back(done);
}

template <class Word>
void BasicEventQueue<Word>::release(Bucket& bucket) {
  for (Chunk* chunk = bucket.head; chunk != nullptr;) {
    Chunk* next = chunk->next;
    freeChunks_.push_back(chunk);
    chunk = next;
  }
  bucket = Bucket();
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
      if (atChunkEnd(bucket.read)) nextChunk(bucket);
      aimNear();
      return bucket;
    }
  }
}

template <class Word>
Event BasicEventQueue<Word>::top() {
  Bucket* bucket = &buckets_[current_ & mask_];
  if (bucket->read == bucket->write) {
    bucket = &advance();
  } else if (atChunkEnd(bucket->read)) {
    nextChunk(*bucket);
  }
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
