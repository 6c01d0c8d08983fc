#ifndef GATESIM_TIMING_STIMULUS_TIMING_H
#define GATESIM_TIMING_STIMULUS_TIMING_H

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

// The minimum period of `clock` rounded up to an even number, so that its
// high and low phases are equal. REQUIRES: clock.hasPeriod.
inline int64_t evenPeriod(const ClockReport& clock) { return clock.period + (clock.period & 1); }

struct InputTiming {
  // The edge the time is after: 0 the rising edge, 1 the falling edge.
  int edge = 0;
  // The time after that edge at which the inputs change: the earliest that
  // every one of them allows, and at least 1, so that no input changes in
  // the time unit of the edge.
  int64_t time = 1;
  // True when that time is also within the latest that each allows.
  bool safe = true;
};

// The time after each active edge of clock `clock`, at period `period`, at
// which the inputs `wires` may all change; the inputs that reach none of the
// clock's cells allow any time.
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
