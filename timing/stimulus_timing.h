#ifndef GATESIM_TIMING_STIMULUS_TIMING_H
#define GATESIM_TIMING_STIMULUS_TIMING_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "reports/stimulus_writer.h"
#include "timing/static_timing.h"

// The timing that a stimulus of a clocked circuit keeps: the clock's period
// and the time after each of its active edges at which the inputs change.

// The clock of `analysis` on the input wire `wire`: its index in
// analysis.clocks, or -1 when no timed cell has it for its clock.
int32_t clockOnWire(const TimingAnalysis& analysis, int32_t wire);

// The period of a stimulus of `clock`: its minimum period, or the period
// from which every input has a safe time when that is longer, rounded up to
// an even number, so that its high and low phases are equal. REQUIRES:
// clock.hasPeriod.
inline int64_t stimulusPeriod(const ClockReport& clock) {
  const int64_t period = std::max(clock.period, clock.inputPeriod);
  return period + (period & 1);
}

// The first rising edge of a stimulus of `clock` at `period`: at half a
// period, or a whole number of periods later, once every input set at time
// 0 has reached the cells and `atLeast` has passed.
inline int64_t firstEdge(const ClockReport& clock, int64_t period, int64_t atLeast = 0) {
  int64_t edge = period / 2;
  while (edge < std::max(clock.settledBy, atLeast)) edge += period;
  return edge;
}

struct InputTiming {
  // The edge the times are after: 0 the rising edge, 1 the falling edge.
  int edge = 0;
  // For each input, the time after that edge at which it changes: the
  // earliest that its window allows at or after 1 (so that no input changes
  // in the time unit of an edge), and before the next edge, so that a
  // change made after one edge is taken at the next.
  std::vector<int64_t> times;
  // True when each time is within its input's window.
  bool safe = true;
};

// The times after each active edge of clock `clock`, at period `period`, at
// which the inputs `wires` may change; an input that reaches none of the
// clock's cells changes at 1.
InputTiming inputTiming(const TimingAnalysis& analysis, int32_t clock, int64_t period,
                        const std::vector<int32_t>& wires);

// Gives the sources of a stimulus of `netlist` (read from `fileName`) the
// timing of the circuit, `analysis` (null when it has no cell map):
//  - a clock without a period (period 0) takes the minimum clock period of
//    the cells it clocks, rounded up to an even number;
//  - when the first clock that clocks cells of the circuit runs at a period
//    that divides the vectors' (a vector source without a period, 0, takes
//    the clock's), the vectors after the first change at the time after each
//    of its active edges at which every input they name may change;
//  - a pulse without an end (to 0) lasts until that time after the second
//    active edge of that clock at or after its start.
// What it chose goes to `notes`, a line each ("--clock clk: period 10, the
// minimum clock period"), and so do its warnings. False, with `error`, for a
// clock, vector or pulse that it cannot time.
bool timeStimulus(const Netlist& netlist, const TimingAnalysis* analysis, std::string_view fileName,
                  std::vector<StimulusSource>& sources, std::vector<std::string>& notes,
                  std::string& error);

#endif  // GATESIM_TIMING_STIMULUS_TIMING_H
