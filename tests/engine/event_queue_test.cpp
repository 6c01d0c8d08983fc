#include "engine/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<int64_t> drain(EventQueue& queue) {
  std::vector<int64_t> order;
  while (!queue.empty()) {
    order.push_back(queue.top().sequence);
    queue.pop();
  }
  return order;
}

TEST(EventQueue, EarliestTimeFirstThenCreationOrder) {
  EventQueue queue;
  EXPECT_TRUE(queue.empty());
  int64_t sequence = 0;
  for (int32_t time : {5, 3, 5, 3}) queue.push({time, HIGH, 1, sequence++});
  EXPECT_EQ(drain(queue), (std::vector<int64_t>{1, 3, 0, 2}));
}

TEST(EventQueue, EventsPushedAtTheCurrentTimeComeAfterTheQueuedOnes) {
  EventQueue queue;
  queue.push({0, LOW, 1, 0});
  queue.push({7, LOW, 1, 1});
  queue.push({0, LOW, 1, 2});
  EXPECT_EQ(queue.top().sequence, 0);
  queue.pop();
  queue.push({0, HIGH, 2, 3});  // a zero delay while time 0 is handled
  queue.push({7, LOW, 1, 4});
  EXPECT_EQ(drain(queue), (std::vector<int64_t>{2, 3, 1, 4}));
}

TEST(EventQueue, CopiesEventsWhole) {
  EventQueue queue;
  queue.push({4, UNDEFINED, EventQueue::MAX_WIRE, (int64_t{1} << 37) + 9});
  const Event event = queue.top();
  queue.pop();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(event.time, 4);
  EXPECT_EQ(event.value, UNDEFINED);
  EXPECT_EQ(event.wire, EventQueue::MAX_WIRE);
  EXPECT_EQ(event.sequence, (int64_t{1} << 37) + 9);
}

TEST(EventQueue, EventsAfterTheEndAreOnlyNoted) {
  EventQueue queue(60, 5);
  EXPECT_FALSE(queue.lateEventPushed());
  queue.push({61, LOW, 1, 0});
  queue.push({2147483647, LOW, 1, 1});
  queue.push({70, LOW, 1, 2});
  queue.push(int64_t{1} << 40, 0);  // a time beyond 32 bits
  queue.push({60, LOW, 1, 3});
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_TRUE(queue.lateEventPushed());
  EXPECT_EQ(queue.earliestLateTime(), 61);
  EXPECT_EQ(drain(queue), (std::vector<int64_t>{3}));

  EventQueue beyond(100, 5);
  beyond.push(int64_t{1} << 40, 0);
  EXPECT_EQ(beyond.earliestLateTime(), 2147483647);
}

// Random pushes and pops against a sorted list of (time, sequence), with
// end times and delays that take the ring, its wrap-around, jumps over empty
// stretches and the heap for far events through their paces.
TEST(EventQueue, MatchesSortedReference) {
  struct Shape {
    int32_t endTime;
    int32_t longestDelay;
    int32_t delaySpan;  // delays drawn from 0 to delaySpan - 1
  };
  for (const Shape shape : {Shape{60, 5, 8}, Shape{100000, 3, 4}, Shape{100000, 3, 5000},
                            Shape{10000000, 1 << 20, 1 << 20}}) {
    std::mt19937 random(7);
    EventQueue queue(shape.endTime, shape.longestDelay);
    std::vector<std::pair<int32_t, int64_t>> reference;
    int64_t sequence = 0;
    int32_t now = 0;
    for (int step = 0; step < 20000; ++step) {
      if (reference.empty() || random() % 3 != 0) {
        const int64_t time = now + static_cast<int64_t>(random() % shape.delaySpan);
        queue.push({static_cast<int32_t>(time), LOW, 1, sequence});
        if (time <= shape.endTime) reference.emplace_back(static_cast<int32_t>(time), sequence);
        ++sequence;
      } else {
        const auto earliest = std::min_element(reference.begin(), reference.end());
        int32_t time;
        EventQueue::Packed packed;
        ASSERT_TRUE(queue.pop(time, packed));
        ASSERT_EQ(time, earliest->first);
        ASSERT_EQ(EventQueue::sequenceOf(packed), earliest->second);
        now = time;
        reference.erase(earliest);
      }
      ASSERT_EQ(queue.size(), reference.size());
    }
  }
}

// Pushes through the lean buckets as the event loop's lean form makes them
// (the event written in any case, with a delay in its spare bits, and kept
// only when told), against pushAfter on a second queue: the same events in
// the same order and the same earliest late time, through buckets that
// grow, move their events to the front while read and written at once
// (delay 0) and only collect past the end time.
TEST(EventQueue, LeanBucketsKeepWhatTheyAreTold) {
  for (const int32_t endTime : {60, 100000}) {
    std::mt19937 random(3);
    CompactEventQueue told(endTime, 4);
    CompactEventQueue reference(endTime, 4);
    CompactEventQueue::LeanBuckets lean = told.lean();
    lean.begin(0b11111);  // delays 0 to 4
    int32_t now = 0;
    for (int round = 0; round < 300; ++round) {
      const int pushes = round % 10 == 0 ? 50000 : 50;
      lean.reserve(static_cast<size_t>(pushes));
      size_t kept = 0;
      for (int i = 0; i < pushes; ++i) {
        const auto delay = static_cast<uint32_t>(random() % 5);
        const bool push = random() % 2 == 0;
        const CompactEventQueue::Packed event = CompactEventQueue::pack(i % 100, HIGH, 0);
        CompactEventQueue::Bucket& bucket = *lean.buckets()[delay];
        *bucket.write = event | delay << 26;
        bucket.write += push;
        if (push) reference.pushAfter(static_cast<int32_t>(delay), event);
        kept += push;
      }
      ASSERT_EQ(lean.settle(), kept);
      ASSERT_EQ(told.size(), reference.size());
      // Takes out some of the events of the current time, or all of them and
      // one more.
      const int take = round % 3 == 0 ? 20 : INT32_MAX;
      for (int taken = 0; taken < take && !reference.empty(); ++taken) {
        int32_t time;
        int32_t expectedTime;
        CompactEventQueue::Packed packed;
        CompactEventQueue::Packed expected;
        ASSERT_TRUE(reference.pop(expectedTime, expected));
        ASSERT_TRUE(told.pop(time, packed));
        ASSERT_EQ(time, expectedTime);
        ASSERT_EQ(CompactEventQueue::changeOf(packed), expected);
        if (time != now) {
          now = time;
          break;
        }
      }
    }
    EXPECT_EQ(told.lateEventPushed(), reference.lateEventPushed());
    EXPECT_EQ(told.earliestLateTime(), reference.earliestLateTime());
  }
}

TEST(EventQueue, PendingNowListsTheRestOfTheCurrentTime) {
  EventQueue queue;
  for (int64_t s = 0; s < 3; ++s) queue.push({2, HIGH, static_cast<int32_t>(s), s});
  queue.push({3, HIGH, 9, 3});
  int32_t time;
  EventQueue::Packed packed;
  ASSERT_TRUE(queue.pop(time, packed));
  ASSERT_EQ(queue.pendingNow().size(), 2u);
  EXPECT_EQ(EventQueue::wireOf(queue.pendingNow()[0]), 1);
  EXPECT_EQ(EventQueue::wireOf(queue.pendingNow()[1]), 2);
}

}  // namespace
