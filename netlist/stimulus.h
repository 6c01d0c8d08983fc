#ifndef GATESIM_NETLIST_STIMULUS_H
#define GATESIM_NETLIST_STIMULUS_H

#include <cstdint>
#include <vector>

#include "netlist/types.h"

// One accepted record of the stimulus file: input `wire` takes `value` at
// `time`. The records keep the order of the file, which is the order in
// which their events are created.
struct StimulusEvent {
  int32_t time;  // not negative
  LogicValue value;
  int32_t wire;

  bool operator==(const StimulusEvent&) const = default;
};

using Stimulus = std::vector<StimulusEvent>;

#endif  // GATESIM_NETLIST_STIMULUS_H
