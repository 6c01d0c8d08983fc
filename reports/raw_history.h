#ifndef GATESIM_REPORTS_RAW_HISTORY_H
#define GATESIM_REPORTS_RAW_HISTORY_H

#include <cstdint>
#include <iosfwd>

#include "engine/history.h"
#include "netlist/netlist.h"

// Writes "Raw history data:" after an empty line, then one line per slot of
// the wire table: its number right-aligned in 3 columns, then ": NULL" for
// an unused number, or ": " and the wire's entries as "time/character"
// separated by ", ". With PRINT_DETAILED, the wires that the trace report
// draws show their entries completed as the detailed trace completes them.
void printRawHistory(const Netlist& netlist, const History& history, int32_t printFlags,
                     int32_t currentTime, std::ostream& out,
                     int32_t endTime = MAX_TIME);

#endif  // GATESIM_REPORTS_RAW_HISTORY_H
