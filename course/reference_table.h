#ifndef GATESIM_COURSE_REFERENCE_TABLE_H
#define GATESIM_COURSE_REFERENCE_TABLE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"

// The table of expected values of a reference solution's run, written in the
// form that gatesim-check reads, so that the run it was recorded from passes.

struct RecordSettings {
  enum class Choice { Settled, At, Every };
  Choice choice = Choice::Settled;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // --at: first and last time of each item
  int32_t every = 0;                                 // --every
  std::vector<std::string> columns;                  // --columns; empty for every output, {"all"} for every input and output
  int32_t mode = 0;
  int32_t until = 60;
  std::string source;  // the circuit's file name, for the comment line
  // The values by settled evaluation where it is proven exact (see
  // SettledRun), not by the event loop; the table is the same.
  bool settledEvaluation = true;
};

// Reads the value of --at ("0,10,20-30"), --every (K, at least 1) or
// --columns ("S,C,wire:5") into `settings`; false with a message in `error`.
bool takeRecordOption(std::string_view option, std::string_view value, RecordSettings& settings,
                      std::string& error);

// The time units of the rows: every one of `settings.ranges` (up to the end
// of the run), each multiple of `every`, or the settled ones (see
// settledTimes). False, with `error`, when a time lies beyond the end.
bool chooseTimes(const Netlist& netlist, const Stimulus& stimulus, const RecordSettings& settings,
                 std::vector<int32_t>& times, std::string& error);

// For each stretch of time between two changes of the inputs (and from the
// last change to the end of the run), the stretch's last time unit when the
// circuit has settled there: the inputs last changed at an earlier time unit
// and, with the stimulus that comes later left out, no event is pending at
// its end.
std::vector<int32_t> settledTimes(const Netlist& netlist, const Stimulus& stimulus, int32_t mode,
                                  int32_t until);

// Writes the table to `text`: the comment line, the header, a row per time.
// False, with `error`, for a column that names no wire or a run that stopped
// (the engine's message is in `error` then).
bool writeReferenceTable(const Netlist& netlist, const Stimulus& stimulus,
                         const RecordSettings& settings, const std::vector<int32_t>& times,
                         std::string& text, std::string& error);

// gatesim-check --record: the table of the run to `outputFile` ("-" for
// standard output). Returns the exit status after any message.
int recordTable(const Netlist& netlist, const Stimulus& stimulus, const RecordSettings& settings,
                const std::string& outputFile, std::string_view program);

#endif  // GATESIM_COURSE_REFERENCE_TABLE_H
