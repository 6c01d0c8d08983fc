/*
 * Checks the order in which events leave the queue: smallest time first, and smallest sequence
 * among equal times. The tests hand out the sequences themselves, so a sequence also identifies an
 * event once it is popped.
 */
#include "model/event_queue.h"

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
  for (int32_t time : {5, 3, 5, 3}) queue.push({time, HIGH, nullptr, sequence++});
  // Times 5, 3, 5, 3 carry sequences 0 to 3. The two events at time 3 (1 and 3) leave first, then
  // the two at time 5 (0 and 2).
  EXPECT_EQ(drain(queue), (std::vector<int64_t>{1, 3, 0, 2}));
}

TEST(EventQueue, NegativeTimeComesBeforeZeroAndLatePushesTakePart) {
  EventQueue queue;
  queue.push({0, LOW, nullptr, 0});
  queue.push({7, LOW, nullptr, 1});
  EXPECT_EQ(queue.top().sequence, 0);
  queue.pop();
  // This time is earlier than that of the event already popped; the queue orders what it holds and
  // does not insist that time moves forward.
  queue.push({-1, LOW, nullptr, 2});
  queue.push({7, LOW, nullptr, 3});
  EXPECT_EQ(drain(queue), (std::vector<int64_t>{2, 1, 3}));
}

TEST(EventQueue, CopiesEventsWhole) {
  EventQueue queue;
  // The made-up address is only compared, not followed.
  queue.push({4, UNDEFINED, reinterpret_cast<Wire*>(0x10), 9});
  const Event event = queue.top();
  queue.pop();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(event.time, 4);
  EXPECT_EQ(event.value, UNDEFINED);
  EXPECT_EQ(event.wire, reinterpret_cast<Wire*>(0x10));
  EXPECT_EQ(event.sequence, 9);
}

// Random pushes and pops, checked against a sorted list of (time, sequence).
TEST(EventQueue, MatchesSortedReference) {
  std::mt19937 random(7);
  EventQueue queue;
  std::vector<std::pair<int32_t, int64_t>> reference;
  int64_t sequence = 0;
  for (int step = 0; step < 5000; ++step) {
    // About two pushes for each pop, so the queue keeps growing, and an empty one is not popped.
    if (reference.empty() || random() % 3 != 0) {
      // Only twenty times are possible, -2 to 17, so many events share one and the sequence has to
      // decide between them.
      const auto time = static_cast<int32_t>(random() % 20) - 2;
      queue.push({time, LOW, nullptr, sequence});
      reference.emplace_back(time, sequence++);
    } else {
      const auto earliest = std::min_element(reference.begin(), reference.end());
      ASSERT_EQ(queue.top().time, earliest->first);
      ASSERT_EQ(queue.top().sequence, earliest->second);
      queue.pop();
      reference.erase(earliest);
    }
    ASSERT_EQ(queue.size(), reference.size());
  }
}

}  // namespace
