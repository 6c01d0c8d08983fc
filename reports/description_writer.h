#ifndef GATESIM_REPORTS_DESCRIPTION_WRITER_H
#define GATESIM_REPORTS_DESCRIPTION_WRITER_H

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "netlist/types.h"

// Writes `netlist` as a gatesim circuit description, one statement a line
// (every name written as cleanToken makes it, so that no name can end early
// or add a statement; an empty one as "_"):
// "CIRCUIT name", an INPUT line per primary input, then per constant, then
// for the power-on input when there is one, an OUTPUT line per output, then
// the gates in order ("AND delay in1 in2 out",
// "NOT delay in out").
void writeDescription(const LoweredNetlist& netlist, std::ostream& out);

struct RandomStimulusOptions {
  int32_t period = 10;      // time units from one vector to the next; at least 1
  uint64_t seed = 0;
  int32_t until = MAX_TIME;  // the last time a vector may have
  // The inputs that are clocks, by wire: each 0 from time 0, rising at
  // `firstEdge` and every `period` after it, and falling period / 2 after
  // each rise. With clocks, vector k >= 1 changes each input i of `inputs`
  // at base + (k - 1) * period + offsets[i] (the clocks' offsets unused).
  std::vector<int32_t> clocks;
  int64_t firstEdge = 0;
  int64_t base = 0;
  std::vector<int64_t> offsets;
};

// Writes a stimulus for `netlist`: the header "STIMULUS name", the constants
// at time 0 at their values (x for an undefined one), the power-on input's
// pulse when there is one (1 at time 0, 0 at its end), then a vector at each
// time 0, period, 2 * period, ... up to `until` (with clocks, at the times
// above): every primary input but the clocks 0 or 1, drawn in the order of
// the inputs from SeededRandom(seed), so that the same seed gives the same
// file. The records come in the order of their times; at one time the
// clocks' first, then the inputs' in their order.
void writeRandomStimulus(const LoweredNetlist& netlist, const RandomStimulusOptions& options,
                         std::ostream& out);

#endif  // GATESIM_REPORTS_DESCRIPTION_WRITER_H
