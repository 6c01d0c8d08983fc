#ifndef GATESIM_REPORT_TRACE_REPORT_H
#define GATESIM_REPORT_TRACE_REPORT_H

#include <cstdint>
#include <iosfwd>

#include "model/circuit.h"
#include "model/wire_history.h"

// The character that draws a trace code: "_", "-" and "x" for the single
// values LOW, HIGH and UNDEFINED, one of ",;.w:^~M*Xvm" for the codes 3 to
// 14, and "?" for any other number.
char traceCodeChar(TraceCode code);

// Writes traceCodeChar(code) to `out`.
void printTraceCode(TraceCode code, std::ostream& out);

// The greatest length of a name in `map`; 0 for an empty map.
int32_t longestName(const NameMap& map);

// The last time unit that the report shows: currentTime, but at most MAX_TIME.
int32_t reportEndTime(int32_t currentTime);

// The time-axis line: a "0" under every multiple of 10 and a "5" under every
// other multiple of 5, aligned with the trace characters.
void printTimeAxis(int32_t endTime, int32_t nameWidth, std::ostream& out);

// The legend of the detailed-trace characters.
void printLegend(std::ostream& out);

#endif  // GATESIM_REPORT_TRACE_REPORT_H
