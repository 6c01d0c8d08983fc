#include "engine/work_bound.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

TEST(WorkBound, WorkAndWaitingEventsFollowTheCircuitWithinTheirFloorsAndTheMemory) {
  struct Case {
    int64_t gates, stimulusEvents, memoryBytes;
    int64_t work, pending;
  };
  const Case cases[] = {
      // A small circuit: the floor, whatever the memory.
      {10, 100, 24 * kGiB, 2'000'000, 2'000'000},
      {10, 100, 0, 2'000'000, 2'000'000},
      // 64 steps a gate and a stimulus event, the waiting events alike.
      {100'000, 50'000, 24 * kGiB, 9'600'000, 9'600'000},
      // Ten million gates: more than 2^26 events may wait, up to what a
      // quarter of the memory holds at 8 bytes an event.
      {10'000'000, 12'000'000, 24 * kGiB, 1'408'000'000, 805'306'368},
      {10'000'000, 12'000'000, 64 * kGiB, 1'408'000'000, 1'408'000'000},
      // Little memory, or none known: 2^26 waiting events still.
      {10'000'000, 12'000'000, 1 * kGiB, 1'408'000'000, int64_t{1} << 26},
      {10'000'000, 12'000'000, 0, 1'408'000'000, int64_t{1} << 26},
  };
  for (const Case& c : cases) {
    const WorkBound bound(c.gates, c.stimulusEvents, c.memoryBytes);
    EXPECT_EQ(bound.work(), c.work) << c.gates << " gates, " << c.memoryBytes << " bytes";
    EXPECT_EQ(bound.pending(), c.pending) << c.gates << " gates, " << c.memoryBytes << " bytes";
  }
}

TEST(WorkBound, KnowsTheMachinesMemory) { EXPECT_GT(WorkBound::machineMemory(), 0); }

}  // namespace
