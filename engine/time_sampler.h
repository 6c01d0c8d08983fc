#ifndef GATESIM_ENGINE_TIME_SAMPLER_H
#define GATESIM_ENGINE_TIME_SAMPLER_H

#include <cstdint>
#include <span>
#include <vector>

#include "engine/simulator.h"
#include "netlist/types.h"

// Keeps, for a few chosen wires, only the values they hold at the end of a
// few chosen time units: what a table of expected values compares, in
// memory that follows the table, not the length of the run. Receives the
// run's values as a ChangeListener; call finish() once the run is over.
class TimeSampler : public ChangeListener {
 public:
  // `times` need not be sorted nor distinct; `wires` are wire numbers below
  // `slotCount`.
  TimeSampler(std::span<const int32_t> times, std::span<const int32_t> wires, size_t slotCount);

  void record(int32_t wire, LogicValue value, int32_t time) override {
    if (time > pendingTime_) passTimesBefore(time);
    const auto w = static_cast<size_t>(wire);
    if (((sampled_[w / 64] >> (w % 64)) & 1) != 0) current_[column(wire)] = value;
  }

  // Gives every time unit not yet passed the values held now: the run ended
  // (or stopped) before any of them ended with a later event.
  void finish() { passTimesBefore(INT32_MAX); }

  // The value `wire` held at the end of time unit `time`: UNDEFINED before
  // its first value. REQUIRES: both were given to the constructor; finish().
  LogicValue valueAt(int32_t wire, int32_t time) const;

 private:
  // Copies the values held now into every time unit earlier than `time` not
  // yet passed.
  void passTimesBefore(int32_t time);
  size_t column(int32_t wire) const;
  size_t row(int32_t time) const;

  std::vector<int32_t> times_;     // sorted, distinct
  std::vector<int32_t> wires_;     // sorted, distinct
  std::vector<uint64_t> sampled_;  // a bit per wire slot: in wires_
  std::vector<LogicValue> current_;  // per wire of wires_
  std::vector<LogicValue> samples_;  // per time of times_, then per wire
  size_t passed_ = 0;              // times_[0..passed_) have their samples
  int32_t pendingTime_ = INT32_MAX;  // times_[passed_], INT32_MAX when all passed
};

#endif  // GATESIM_ENGINE_TIME_SAMPLER_H
