// The raw history dump: every slot of the wire table with the entries that
// its wire's history holds.

#include "reports/raw_history.h"

#include <ostream>
#include <string>
#include <vector>

#include "netlist/text.h"
#include "reports/trace_report.h"

void printRawHistory(const Netlist& netlist, const History& history, int32_t printFlags,
                     int32_t currentTime, std::ostream& out, int32_t reportedEnd) {
  out << "\nRaw history data:\n";
  const bool detailed = (printFlags & PRINT_DETAILED) != 0;
  const DrawnWires drawn(netlist, printFlags);
  const int32_t endTime = reportEndTime(currentTime, reportedEnd);
  std::vector<Transition> completed;
  std::string line;
  for (size_t i = 0; i < netlist.slotCount(); ++i) {
    const auto wire = static_cast<int32_t>(i);
    line.clear();
    appendRight(line, wire, 3);
    if (!netlist.hasWire(wire)) {
      line += ": NULL\n";
    } else {
      line += ": ";
      std::span<const Transition> entries = history.transitions(wire);
      if (detailed && drawn.contains(wire)) {
        completeTransitions(entries, endTime, completed);
        entries = completed;
      }
      for (size_t k = 0; k < entries.size(); ++k) {
        if (k > 0) line += ", ";
        appendRight(line, entries[k].time, 0);
        line += '/';
        line += traceCodeChar(entries[k].code);
      }
      line += '\n';
    }
    out << line;
  }
}
