#include "engine/time_sampler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/history.h"

namespace {

// The sampler keeps what the full history would answer at the chosen times,
// for random streams of stores (several per time unit, times with none,
// chosen times before the first store and after the last).
TEST(TimeSampler, AgreesWithTheFullHistory) {
  std::mt19937 random(5);
  for (int round = 0; round < 50; ++round) {
    const int32_t wires = 6;
    std::vector<int32_t> times = {0, 3, 3, 17, 40, 99, 1000};
    for (int k = 0; k < 5; ++k) times.push_back(static_cast<int32_t>(random() % 120));
    const std::vector<int32_t> sampled = {1, 4, 5};
    TimeSampler sampler(times, sampled, wires);
    History history(wires);
    int32_t time = static_cast<int32_t>(random() % 3);
    for (int event = 0; event < 200; ++event) {
      time += static_cast<int32_t>(random() % 3 == 0 ? random() % 4 : 0);
      const auto wire = static_cast<int32_t>(random() % wires);
      const auto value = static_cast<LogicValue>(random() % 3);
      sampler.record(wire, value, time);
      history.record(wire, value, time);
    }
    sampler.finish();
    for (const int32_t t : times) {
      for (const int32_t w : sampled) {
        ASSERT_EQ(sampler.valueAt(w, t), history.valueAt(w, t)) << "round " << round << " wire " << w << " time " << t;
      }
    }
  }
}

TEST(TimeSampler, UndefinedWithoutAnyStore) {
  const std::vector<int32_t> times = {0, 5};
  const std::vector<int32_t> wires = {2};
  TimeSampler sampler(times, wires, 3);
  sampler.record(1, HIGH, 1);  // a wire that is not sampled
  sampler.finish();
  EXPECT_EQ(sampler.valueAt(2, 0), UNDEFINED);
  EXPECT_EQ(sampler.valueAt(2, 5), UNDEFINED);
}

}  // namespace
