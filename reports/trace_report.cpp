// The waveform trace report: one line of characters per wire, one character
// per time unit, above a common time axis.

#include "reports/trace_report.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "netlist/text.h"

char traceCodeChar(TraceCode code) {
  static constexpr char kCharacters[] = "_-x,;.w:^~M*Xvm";
  return code >= 0 && code <= 14 ? kCharacters[code] : '?';
}

int32_t longestName(const NameMap& map) {
  size_t longest = 0;
  for (const auto& entry : map) longest = std::max(longest, printableLength(entry.first));
  return static_cast<int32_t>(longest);
}

int32_t reportEndTime(int32_t currentTime, int32_t endTime) {
  return std::min(currentTime, endTime);
}

void appendSimpleTrace(std::string& line, std::span<const Transition> transitions,
                       int32_t endTime) {
  char level = traceCodeChar(UNDEFINED);
  int32_t t = 0;
  for (const Transition& entry : transitions) {
    if (entry.time > endTime) break;
    line.append(static_cast<size_t>(entry.time - t), level);
    level = traceCodeChar(finalValue(entry.code));
    t = entry.time;
  }
  line.append(static_cast<size_t>(endTime + 1 - t), level);
}

void completeTransitions(std::span<const Transition> transitions, int32_t endTime,
                         std::vector<Transition>& completed) {
  completed.clear();
  if (transitions.empty()) {
    completed.push_back({UNDEFINED, 0});
    completed.push_back({UNDEFINED, endTime});
    return;
  }
  // A single entry at time 0 is repeated at endTime even when that is 0.
  if (transitions.size() == 1 && transitions.front().time == 0) {
    completed.push_back(transitions.front());
    completed.push_back({transitions.front().code, endTime});
    return;
  }
  if (transitions.front().time != 0) completed.push_back({UNDEFINED, 0});
  completed.insert(completed.end(), transitions.begin(), transitions.end());
  if (completed.back().time != endTime) completed.push_back({completed.back().code, endTime});
}

void appendDetailedTrace(std::string& line, std::span<const Transition> completed,
                         int32_t endTime) {
  TraceCode current = completed.front().code;
  int32_t t = 0;
  for (size_t k = 1; k < completed.size() && t <= endTime; ++k) {
    const Transition& entry = completed[k];
    if (entry.time > t) line.append(static_cast<size_t>(entry.time - t), traceCodeChar(current));
    line += traceCodeChar(entry.code);
    current = entry.code;
    t = entry.time + 1;
  }
}

void printTimeAxis(int32_t endTime, int32_t nameWidth, std::ostream& out) {
  std::string line;
  appendRight(line, " ", nameWidth);
  line += "  ";
  for (int32_t t = 0; t <= endTime; ++t) line += t % 10 == 0 ? '0' : t % 5 == 0 ? '5' : ' ';
  line += '\n';
  out << line;
}

void printLegend(std::ostream& out) {
  out << "\nLegend:\n"
         "             Low    High  Undef  Multi\n"
         "Low:    _     ,      ;      .      w\n"
         "High:   -     :      ^      ~      M\n"
         "Undef:  x     *      X      v      m\n"
         "Unkwn:  ?\n";
}

DrawnWires::DrawnWires(const Netlist& netlist, int32_t printFlags)
    : drawn_(netlist.indexCount(), 0) {
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& entry : *map) drawn_[static_cast<size_t>(netlist.indexOf(entry.second))] = 1;
  }
  if (printFlags & PRINT_INTERNAL) {
    netlist.forEachWire([&](int32_t, int32_t index) {
      if (netlist.isInternalIndex(index)) drawn_[static_cast<size_t>(index)] = 1;
    });
  }
}

namespace {

// Writes the trace lines of one report, reusing one line buffer.
class TraceWriter {
 public:
  TraceWriter(const History& history, int32_t printFlags, int32_t endTime, int32_t nameWidth,
              std::ostream& out)
      : history_(history),
        detailed_((printFlags & PRINT_DETAILED) != 0),
        endTime_(endTime),
        nameWidth_(nameWidth),
        out_(out) {}

  void map(const Netlist& netlist, const NameMap& names) {
    for (const auto& [name, wire] : names) {
      line_.clear();
      appendPrintableRight(line_, name, nameWidth_);
      trace(netlist.indexOf(wire));
    }
  }

  void internal(const Netlist& netlist) {
    netlist.forEachWire([&](int32_t number, int32_t index) {
      if (!netlist.isInternalIndex(index)) return;
      line_.clear();
      appendRight(line_, number, nameWidth_);
      trace(index);
    });
  }

 private:
  // Appends the trace of the wire of `index` to the label in line_ and
  // writes it, with an empty line after.
  void trace(int32_t index) {
    line_ += ": ";
    if (detailed_) {
      completeTransitions(history_.transitions(index), endTime_, completed_);
      appendDetailedTrace(line_, completed_, endTime_);
    } else {
      appendSimpleTrace(line_, history_.transitions(index), endTime_);
    }
    line_ += "\n\n";
    out_ << line_;
  }

  const History& history_;
  const bool detailed_;
  const int32_t endTime_;
  const int32_t nameWidth_;
  std::ostream& out_;
  std::string line_;
  std::vector<Transition> completed_;
};

}  // namespace

void printTraces(const Netlist& netlist, const History& history, int32_t printFlags,
                 int32_t currentTime, std::ostream& out, int32_t reportedEnd) {
  const int32_t nameWidth = std::max(longestName(netlist.inputs()), longestName(netlist.outputs()));
  const int32_t endTime = reportEndTime(currentTime, reportedEnd);
  out << ((printFlags & PRINT_DETAILED) ? "\nDetailed w" : "\nW") << "ire traces"
      << ((printFlags & PRINT_INTERNAL) ? " w/internal:\n" : ":\n");
  TraceWriter writer(history, printFlags, endTime, nameWidth, out);
  writer.map(netlist, netlist.inputs());
  if (printFlags & PRINT_INTERNAL) writer.internal(netlist);
  writer.map(netlist, netlist.outputs());
  printTimeAxis(endTime, nameWidth, out);
  if (printFlags & PRINT_DETAILED) printLegend(out);
}
