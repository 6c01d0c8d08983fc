#include "engine/event_budget.h"

#include <gtest/gtest.h>

namespace {

TEST(EventBudget, ScalesWithTheCircuitAndCountsPerTimeUnit) {
  EventBudget budget(3, 2);
  EXPECT_EQ(budget.limit(), 5 * EventBudget::EVENTS_PER_ELEMENT);
  for (int64_t i = 0; i < budget.limit(); ++i) ASSERT_TRUE(budget.admit(7));
  EXPECT_FALSE(budget.admit(7));
  EXPECT_TRUE(budget.admit(8));
}

}  // namespace
