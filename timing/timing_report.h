#ifndef GATESIM_TIMING_TIMING_REPORT_H
#define GATESIM_TIMING_TIMING_REPORT_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/storage_cells.h"
#include "timing/static_timing.h"

// The static timing report of gatesim-timing, as text for people and as
// JSON for programs. Names from the circuit are written in their printable
// form (control bytes as \xHH) in the text, and as JSON strings in JSON.

struct TimingReportHeader {
  std::string fileName;  // the circuit description's, as shown
  int32_t mode = 0;
};

void writeTimingText(std::ostream& out, const TimingReportHeader& header, const Netlist& netlist,
                     const std::vector<StorageCell>& cells, const TimingAnalysis& analysis);

void writeTimingJson(std::ostream& out, const TimingReportHeader& header, const Netlist& netlist,
                     const std::vector<StorageCell>& cells, const TimingAnalysis& analysis);

// The summary of gatesim-import, a line for each clock: "4 flip-flops on
// clk; longest path 11; minimum clock period 16", where the longest path is
// the latest change of a pin of its cells after the edge that launched it
// (left out when no path joins two of them). None without timed cells.
std::vector<std::string> timingSummary(const Netlist& netlist, const TimingAnalysis& analysis);

#endif  // GATESIM_TIMING_TIMING_REPORT_H
