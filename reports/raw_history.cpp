// The raw history dump: every wire number up to the highest one, with the
// entries that its wire's history holds, or NULL for a number no wire has.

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
  // The numbers are walked in order alongside the indices, which follow
  // them: the next index is that of the next wire, so that a sparse netlist
  // needs no table by number.
  int32_t next = 0;
  const auto indices = static_cast<int32_t>(netlist.indexCount());
  for (size_t i = 0; i < netlist.slotCount(); ++i) {
    const auto wire = static_cast<int32_t>(i);
    line.clear();
    appendRight(line, wire, 3);
    while (next < indices && netlist.numberOf(next) < wire) ++next;
    if (next == indices || netlist.numberOf(next) != wire || !netlist.hasIndex(next)) {
      line += ": NULL\n";
    } else {
      line += ": ";
      std::span<const Transition> entries = history.transitions(next);
      if (detailed && drawn.contains(next)) {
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
