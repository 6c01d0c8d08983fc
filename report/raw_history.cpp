// The raw history dump: every slot of the wire table with the transitions
// that its wire's history holds.

#include <ostream>
#include <string>

#include "model/circuit.h"
#include "report/columns.h"
#include "report/trace_report.h"

void Circuit::printRawHistory(std::ostream& out) const {
  out << "\nRaw history data:\n";
  std::string line;
  for (size_t i = 0; i < wires.size(); ++i) {
    line.clear();
    appendRight(line, static_cast<int64_t>(i), 3);
    if (wires[i].wire == nullptr) {
      line += ": NULL\n";
    } else {
      line += ": ";
      const std::vector<Transition>& transitions = wires[i].history->transitions;
      for (size_t k = 0; k < transitions.size(); ++k) {
        if (k > 0) line += ", ";
        appendRight(line, transitions[k].time, 0);
        line += '/';
        line += traceCodeChar(transitions[k].code);
      }
      line += '\n';
    }
    out << line;
  }
}
