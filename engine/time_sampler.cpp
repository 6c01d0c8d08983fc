/*
 * Fills a flat table, one row per chosen time and one column per chosen wire, from values that
 * arrive in time order. Before a value later than the pending time is taken in, the values held
 * until then are copied into the rows of the times before it. Lookups find row and column by
 * binary search in the two sorted lists.
 */
#include "engine/time_sampler.h"

#include <algorithm>

namespace {

std::vector<int32_t> sortedDistinct(std::span<const int32_t> items) {
  std::vector<int32_t> result(items.begin(), items.end());
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

}  // namespace

TimeSampler::TimeSampler(std::span<const int32_t> times, std::span<const int32_t> wires,
                         size_t slotCount)
    : times_(sortedDistinct(times)),
      wires_(sortedDistinct(wires)),
      sampled_((slotCount + 63) / 64, 0),
      current_(wires_.size(), UNDEFINED),
      samples_(times_.size() * wires_.size(), UNDEFINED) {
  for (const int32_t wire : wires_) {
    const auto w = static_cast<size_t>(wire);
    sampled_[w / 64] |= uint64_t{1} << (w % 64);
  }
  if (!times_.empty()) pendingTime_ = times_.front();
}

void TimeSampler::passTimesBefore(int32_t time) {
  // Strictly earlier: at time 10, with times 5 and 10, only row 5 is filled, since unit 10 may
  // still bring values.
  while (passed_ < times_.size() && times_[passed_] < time) {
    std::copy(current_.begin(), current_.end(), samples_.begin() + passed_ * wires_.size());
    ++passed_;
  }
  pendingTime_ = passed_ < times_.size() ? times_[passed_] : INT32_MAX;
}

size_t TimeSampler::column(int32_t wire) const {
  return static_cast<size_t>(std::lower_bound(wires_.begin(), wires_.end(), wire) - wires_.begin());
}

size_t TimeSampler::row(int32_t time) const {
  return static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), time) - times_.begin());
}

LogicValue TimeSampler::valueAt(int32_t wire, int32_t time) const {
  return samples_[row(time) * wires_.size() + column(wire)];
}
