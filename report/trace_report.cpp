// The waveform trace report: one line of characters per wire, one character
// per time unit, above a common time axis.

#include "report/trace_report.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "report/columns.h"

// Turns the stored history of each wire into a row of text. printTraces computes one end time and
// one name width and hands both to the rows and the axis, so that their columns line up. A row
// goes through printTraceLine, which looks the history up by wire number and picks the simple or
// the detailed form from printFlags. The detailed form completes the stored transition list
// itself, so the printing methods that lead to it cannot be const.
char traceCodeChar(TraceCode code) {
  static constexpr char kCharacters[] = "_-x,;.w:^~M*Xvm";
  // A character's position is its code, so the bound 14 must change together with the string.
  return code >= 0 && code <= 14 ? kCharacters[code] : '?';
}

void printTraceCode(TraceCode code, std::ostream& out) { out.put(traceCodeChar(code)); }

int32_t longestName(const NameMap& map) {
  size_t longest = 0;
  for (const auto& entry : map) longest = std::max(longest, entry.first.size());
  return static_cast<int32_t>(longest);
}

int32_t reportEndTime(int32_t currentTime) { return std::min(currentTime, MAX_TIME); }

// Past the end of the stored values the last one continues: with 3 values and endTime 5, times 3
// to 5 repeat values[2]. There must be at least one value.
void WireHistory::printSimpleTrace(std::string& line, int32_t endTime) const {
  for (int32_t t = 0; t <= endTime; ++t) {
    const auto index = static_cast<size_t>(t);
    const LogicValue value = index < values.size() ? values[index] : values.back();
    line += traceCodeChar(finalValue(value));
  }
}

void WireHistory::printDetailedTrace(std::string& line, int32_t endTime) {
  // Complete the list: an UNDEFINED entry at time 0 when nothing was stored
  // then, and an entry at endTime that continues the last level.
  if (transitions.empty()) {
    transitions.push_back({UNDEFINED, 0});
    transitions.push_back({UNDEFINED, endTime});
  } else {
    // The drawing loop starts at the second entry, so a lone entry at time 0 is doubled even when
    // endTime is 0. A repeated call with the same endTime adds nothing more.
    if (transitions.size() == 1 && transitions.front().time == 0) {
      transitions.push_back(transitions.front());
      transitions.back().time = endTime;
    } else {
      if (transitions.front().time != 0) transitions.insert(transitions.begin(), {UNDEFINED, 0});
      if (transitions.back().time != endTime)
        transitions.push_back({transitions.back().code, endTime});
    }
  }

  // Each time unit shows the latest entry at or before it.
  TraceCode current = transitions.front().code;
  int32_t t = 0;
  // The gap before an entry is filled with the previous code, then the entry draws its own
  // character. LOW at 0 and HIGH at 3 with endTime 5 become entries at 0, 3 and 5 and give
  // "___---".
  for (size_t k = 1; k < transitions.size() && t <= endTime; ++k) {
    const Transition& entry = transitions[k];
    if (entry.time > t) line.append(static_cast<size_t>(entry.time - t), traceCodeChar(current));
    line += traceCodeChar(entry.code);
    current = entry.code;
    t = entry.time + 1;
  }
}

void printTimeAxis(int32_t endTime, int32_t nameWidth, std::ostream& out) {
  std::string line;
  appendRight(line, " ", nameWidth);
  // Two blanks take the place of the ": " that printTraceLine puts before a trace.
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

void Circuit::printTraceLine(const Wire& wire, int32_t endTime, std::string& line,
                             std::ostream& out) {
  line += ": ";
  WireHistory& history = *wires[static_cast<size_t>(wire.number)].history;
  if (printFlags & PRINT_DETAILED) {
    history.printDetailedTrace(line, endTime);
  } else {
    history.printSimpleTrace(line, endTime);
  }
  line += "\n\n";
  out << line;
}

void Circuit::printMapTraces(const NameMap& map, int32_t endTime, int32_t nameWidth,
                             std::string& line, std::ostream& out) {
  for (const auto& [wireName, wire] : map) {
    line.clear();
    appendRight(line, wireName, nameWidth);
    printTraceLine(*wire, endTime, line, out);
  }
}

void Circuit::printInternalTraces(int32_t endTime, int32_t nameWidth, std::string& line,
                                  std::ostream& out) {
  for (const WireSlot& slot : wires) {
    // Empty slots and named wires are passed over; the rest show their number in the name column.
    if (slot.wire == nullptr || !slot.wire->name.empty()) continue;
    line.clear();
    appendRight(line, slot.wire->number, nameWidth);
    printTraceLine(*slot.wire, endTime, line, out);
  }
}

void Circuit::printTraces(std::ostream& out) {
  const int32_t nameWidth = std::max(longestName(inputs), longestName(outputs));
  const int32_t endTime = reportEndTime(currentTime);
  out << ((printFlags & PRINT_DETAILED) ? "\nDetailed w" : "\nW") << "ire traces"
      << ((printFlags & PRINT_INTERNAL) ? " w/internal:\n" : ":\n");
  std::string line;
  printMapTraces(inputs, endTime, nameWidth, line, out);
  if (printFlags & PRINT_INTERNAL) printInternalTraces(endTime, nameWidth, line, out);
  printMapTraces(outputs, endTime, nameWidth, line, out);
  printTimeAxis(endTime, nameWidth, out);
  if (printFlags & PRINT_DETAILED) printLegend(out);
}
