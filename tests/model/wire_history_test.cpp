/*
 * Checks the two records a wire's history keeps: the value at each time up to the last change, and
 * a list of transitions with a code for each time. Recording again at the same time changes the
 * last entry of both rather than adding one, and finalValue gets the last value back out of a
 * code. The tests record at times that do not go backwards.
 */
#include "model/wire_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WireHistory, StartsUndefinedWithNoTransitions) {
  WireHistory history;
  EXPECT_EQ(history.values, std::vector<LogicValue>{UNDEFINED});
  EXPECT_TRUE(history.transitions.empty());
}

// The worked example: HIGH at 0, then LOW, HIGH, LOW at 5, then UNDEFINED at 9.
TEST(WireHistory, RecordKeepsValuesPerTimeAndCombinesCodes) {
  WireHistory history;
  history.record(HIGH, 0);
  EXPECT_EQ(history.values, (std::vector<LogicValue>{1}));
  history.record(LOW, 5);
  // The index is the time, so recording at 5 makes six values, and times 1 to 4 repeat the value
  // held since 0.
  EXPECT_EQ(history.values, (std::vector<LogicValue>{1, 1, 1, 1, 1, 0}));
  history.record(HIGH, 5);
  // LOW then HIGH at one time gives 3 + 0 + 4 * 1 = 7.
  EXPECT_EQ(history.transitions.back().code, 7);
  EXPECT_EQ(history.values.back(), HIGH);
  history.record(LOW, 5);
  history.record(UNDEFINED, 9);
  EXPECT_EQ(history.values, (std::vector<LogicValue>{1, 1, 1, 1, 1, 0, 0, 0, 0, 2}));
  // A single change has its value as its code. The third change at time 5 ends in LOW, so 7
  // becomes 6 + 4 * 0 = 6.
  EXPECT_EQ(history.transitions, (std::vector<Transition>{{1, 0}, {6, 5}, {2, 9}}));
}

TEST(WireHistory, FirstValueLaterThanZeroLeavesEarlierTimesUndefined) {
  WireHistory history;
  history.record(LOW, 3);
  EXPECT_EQ(history.values, (std::vector<LogicValue>{2, 2, 2, 0}));
  EXPECT_EQ(history.transitions, (std::vector<Transition>{{0, 3}}));
}

TEST(WireHistory, SameValueAtTwoTimesGivesTwoEntries) {
  WireHistory history;
  history.record(HIGH, 3);
  history.record(HIGH, 7);
  EXPECT_EQ(history.transitions, (std::vector<Transition>{{1, 3}, {1, 7}}));
}

// Every pair of values stored at one time, then a third: the code is
// 3 + earlier + 4 * final for two, and 6, 10 or 14 (Multi) for three or more.
TEST(WireHistory, CombinedCodeTable) {
  for (LogicValue first = 0; first <= 2; ++first) {
    for (LogicValue second = 0; second <= 2; ++second) {
      WireHistory history;
      history.record(first, 4);
      history.record(second, 4);
      ASSERT_EQ(history.transitions.size(), 1u);
      EXPECT_EQ(history.transitions[0].code, 3 + first + 4 * second)
          << first << " then " << second;
      for (LogicValue third = 0; third <= 2; ++third) {
        // A copy, so that each third value is added to the same two and not to the outcome of the
        // previous round.
        WireHistory three = history;
        three.record(third, 4);
        EXPECT_EQ(three.transitions[0].code, 6 + 4 * third)
            << first << ", " << second << " then " << third;
        EXPECT_EQ(three.values[4], third);
      }
    }
  }
}

TEST(WireHistory, FinalValueOfEveryCode) {
  // Codes 0 to 2 are the value itself; from 3 on, the final value is (code - 3) / 4, so 10 gives 7
  // / 4 = 1. Codes outside 0 to 14 give UNDEFINED.
  const LogicValue expected[] = {0, 1, 2, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
  for (TraceCode code = 0; code <= 14; ++code) EXPECT_EQ(finalValue(code), expected[code]) << code;
  EXPECT_EQ(finalValue(-1), UNDEFINED);
  EXPECT_EQ(finalValue(15), UNDEFINED);
}

}  // namespace
