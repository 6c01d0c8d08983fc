#ifndef GATESIM_REPORTS_TRACE_REPORT_H
#define GATESIM_REPORTS_TRACE_REPORT_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "engine/history.h"
#include "netlist/netlist.h"

// The character that draws a trace code: "_", "-" and "x" for the single
// values LOW, HIGH and UNDEFINED, one of ",;.w:^~M*Xvm" for the codes 3 to
// 14, and "?" for any other number.
char traceCodeChar(TraceCode code);

// The greatest length of a name in `map` as the report writes it, control
// bytes escaped; 0 for an empty map.
int32_t longestName(const NameMap& map);

// The last time unit that the report shows: currentTime, but at most endTime.
int32_t reportEndTime(int32_t currentTime, int32_t endTime = MAX_TIME);

// Appends endTime + 1 characters to `line`: the level the wire held at the
// end of each time unit from 0 to endTime, UNDEFINED before its first entry.
void appendSimpleTrace(std::string& line, std::span<const Transition> transitions, int32_t endTime);

// The wire's entries as the detailed trace sees them: with an UNDEFINED
// entry at time 0 in front when the first is later (or there is none), and
// an entry at endTime continuing the last level at the back. A list that is
// complete already comes out as it is. REQUIRES: entry times lie between 0
// and endTime.
void completeTransitions(std::span<const Transition> transitions, int32_t endTime,
                         std::vector<Transition>& completed);

// Appends endTime + 1 characters drawn from a completed list to `line`: each
// time unit shows the code of the latest entry at or before it, so a time
// unit with several values shows its combined character.
void appendDetailedTrace(std::string& line, std::span<const Transition> completed, int32_t endTime);

// The time-axis line: a "0" under every multiple of 10 and a "5" under every
// other multiple of 5, aligned with the trace characters.
void printTimeAxis(int32_t endTime, int32_t nameWidth, std::ostream& out);

// The legend of the detailed-trace characters.
void printLegend(std::ostream& out);

// Writes the trace report of a simulated netlist (its history by wire
// index): the title, a trace per
// named input, per internal wire (PRINT_INTERNAL) and per named output, each
// followed by an empty line, the time axis and, with PRINT_DETAILED, the
// legend. Traces run from time 0 to reportEndTime(currentTime, endTime).
void printTraces(const Netlist& netlist, const History& history, int32_t printFlags,
                 int32_t currentTime, std::ostream& out,
                 int32_t endTime = MAX_TIME);

// True when the trace report draws the wire of index `index`: it stands in
// the input or output map, or it is internal and PRINT_INTERNAL is set.
class DrawnWires {
 public:
  DrawnWires(const Netlist& netlist, int32_t printFlags);
  bool contains(int32_t index) const { return drawn_[static_cast<size_t>(index)] != 0; }

 private:
  std::vector<uint8_t> drawn_;
};

#endif  // GATESIM_REPORTS_TRACE_REPORT_H
