#include "engine/history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<Transition> entriesOf(const History& history, int32_t wire) {
  const auto entries = history.transitions(wire);
  return {entries.begin(), entries.end()};
}

TEST(History, StartsUndefinedWithNoTransitions) {
  const History history(3);
  EXPECT_TRUE(history.transitions(1).empty());
  EXPECT_EQ(history.valueAt(1, 0), UNDEFINED);
  EXPECT_TRUE(history.transitions(7).empty());  // outside the table
}

// HIGH at 0, then LOW, HIGH, LOW at 5, then UNDEFINED at 9; another wire in
// between does not disturb the first.
TEST(History, RecordCombinesStoresAtOneTime) {
  History history(2);
  history.record(0, HIGH, 0);
  history.record(0, LOW, 5);
  history.record(1, LOW, 5);
  history.record(0, HIGH, 5);
  history.record(0, LOW, 5);
  history.record(0, UNDEFINED, 9);
  EXPECT_EQ(entriesOf(history, 0), (std::vector<Transition>{{1, 0}, {6, 5}, {2, 9}}));
  EXPECT_EQ(entriesOf(history, 1), (std::vector<Transition>{{0, 5}}));
  const LogicValue levels[] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2};
  for (int32_t t = 0; t <= 10; ++t) EXPECT_EQ(history.valueAt(0, t), levels[t]) << t;
  EXPECT_EQ(history.valueAt(1, 4), UNDEFINED);
  EXPECT_EQ(history.entryCount(), 4u);
}

TEST(History, SameValueAtTwoTimesGivesTwoEntries) {
  History history(1);
  history.record(0, HIGH, 3);
  history.record(0, HIGH, 7);
  EXPECT_EQ(entriesOf(history, 0), (std::vector<Transition>{{1, 3}, {1, 7}}));
}

TEST(History, LatestRecordableTime) {
  History history(1);
  history.record(0, HIGH, History::MAX_RECORDED_TIME);
  history.record(0, LOW, History::MAX_RECORDED_TIME);
  EXPECT_EQ(entriesOf(history, 0), (std::vector<Transition>{{4, History::MAX_RECORDED_TIME}}));
}

// Every pair of values stored at one time, then a third. The codes, written
// out: for two values, by the earlier (row) and the last (column) of 0, 1, x;
// for three or more, by the last alone (Multi).
TEST(History, CombinedCodeTable) {
  const TraceCode twoValues[3][3] = {
      {3, 7, 11},  // 0 then 0, 1, x
      {4, 8, 12},  // 1 then ...
      {5, 9, 13},  // x then ...
  };
  const TraceCode threeValues[3] = {6, 10, 14};
  for (LogicValue first = 0; first <= 2; ++first) {
    for (LogicValue second = 0; second <= 2; ++second) {
      for (LogicValue third = 0; third <= 2; ++third) {
        History history(2);
        history.record(0, first, 4);
        history.record(0, second, 4);
        history.record(1, first, 4);
        history.record(1, second, 4);
        history.record(1, third, 4);
        ASSERT_EQ(history.transitions(0).size(), 1u);
        EXPECT_EQ(history.transitions(0)[0].code, twoValues[first][second])
            << first << " then " << second;
        EXPECT_EQ(history.transitions(1)[0].code, threeValues[third])
            << first << ", " << second << " then " << third;
        EXPECT_EQ(history.valueAt(0, 4), second);
        EXPECT_EQ(history.valueAt(1, 4), third);
      }
    }
  }
}

TEST(History, FinalValueOfEveryCode) {
  const LogicValue expected[] = {0, 1, 2, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
  for (TraceCode code = 0; code <= 14; ++code) EXPECT_EQ(finalValue(code), expected[code]) << code;
  EXPECT_EQ(finalValue(-1), UNDEFINED);
  EXPECT_EQ(finalValue(15), UNDEFINED);
}

}  // namespace
