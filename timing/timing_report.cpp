#include "timing/timing_report.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "netlist/gate.h"
#include "netlist/text.h"
#include "reports/markup_text.h"

namespace {

const char* kPinNames[kTimingPins] = {"D", "set", "reset"};
const char* kEdges[2] = {"rising", "falling"};

std::string count(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The name of a wire, printable, or its number.
std::string label(const Netlist& n, int32_t wire) {
  const std::string_view name = n.hasWire(wire) ? n.wireName(wire) : std::string_view();
  return name.empty() ? std::to_string(wire) : printableString(name);
}

std::string delays(const OutputDelay& d) {
  return d.first == d.last ? std::to_string(d.first) : std::to_string(d.first) + ".." + std::to_string(d.last);
}

std::string range(int64_t first, int64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(last);
}

// Rows of columns, written left-aligned two spaces apart, each line
// indented by two spaces and without trailing blanks.
class Table {
 public:
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void write(std::ostream& out) const {
    std::vector<size_t> widths;
    for (const auto& r : rows_) {
      if (widths.size() < r.size()) widths.resize(r.size(), 0);
      for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], r[i].size());
    }
    for (const auto& r : rows_) {
      std::string line = " ";
      for (size_t i = 0; i < r.size(); ++i) {
        line += ' ';
        line += r[i];
        if (i + 1 < r.size()) line.append(widths[i] - r[i].size() + 1, ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << line << '\n';
    }
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

std::string clockName(const Netlist& n, const TimingAnalysis& a, int32_t clock) {
  return label(n, a.clocks[static_cast<size_t>(clock)].wire);
}

std::string cellsOfClock(const ClockReport& c) {
  std::vector<std::string> parts;
  for (int e = 0; e < 2; ++e) {
    if (c.flipFlops[e] > 0) {
      parts.push_back(count(c.flipFlops[e], "flip-flop", "flip-flops") + " on the " + kEdges[e] + " edge");
    }
  }
  for (int e = 0; e < 2; ++e) {
    if (c.latches[e] > 0) {
      parts.push_back(count(c.latches[e], "latch", "latches") + " open while it is " + (e == 0 ? "high" : "low"));
    }
  }
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : ", ") + parts[i];
  return text;
}

// What sets the period, in words.
std::string limitText(const std::vector<StorageCell>& cells, const ClockReport& c) {
  switch (c.limit) {
    case PeriodLimit::FLOOR:
      return "the shortest clock of gatesim-stimulus (period 2)";
    case PeriodLimit::HIGH_PULSE:
      return "the high pulse that the cells need (" + std::to_string(c.needHigh) + ")";
    case PeriodLimit::LOW_PULSE:
      return "the low pulse that the cells need (" + std::to_string(c.needLow) + ")";
    case PeriodLimit::SETUP:
    case PeriodLimit::HOLD:
      return std::string(c.limit == PeriodLimit::SETUP ? "the setup" : "the hold") + " of the " +
             kPinNames[static_cast<int>(c.limitPin)] + " of " +
             printableString(cells[static_cast<size_t>(c.limitCell)].name);
    case PeriodLimit::NONE:
      break;
  }
  return "nothing";
}

std::string stepGate(const Netlist& n, const TimingStep& s) {
  return s.gate < 0 ? std::string() : std::string(gateKeyword(n.gates()[static_cast<size_t>(s.gate)].type));
}

void writePath(std::ostream& out, const Netlist& n, const std::vector<StorageCell>& cells,
               const TimingAnalysis& a, const TimingPath& p, size_t number) {
  const std::string start = p.startCell >= 0 ? printableString(cells[static_cast<size_t>(p.startCell)].name)
                                             : label(n, p.startWire);
  if (p.endCell >= 0) {
    const StorageCell& end = cells[static_cast<size_t>(p.endCell)];
    out << "  " << number << ". " << start << " to the " << kPinNames[static_cast<int>(p.pin)] << " of "
        << printable(end.name) << ", launched at the " << kEdges[p.launchPhase] << " edge of "
        << clockName(n, a, p.clock) << (p.throughLatch ? " through the open latch" : "")
        << ": needs a period of " << (p.period == INT64_MAX ? std::string("none") : std::to_string(p.period))
        << "\n";
  } else {
    out << "  " << number << ". " << start << " to " << label(n, p.endWire) << ": " << p.arrival << "\n";
  }
  Table t;
  t.row({"time", "delay", "gate", "wire"});
  for (size_t i = 0; i < p.steps.size(); ++i) {
    const TimingStep& s = p.steps[i];
    std::string wire = label(n, s.wire);
    if (i == 0) {
      if (p.startCell >= 0) {
        // The Q of an ISCAS-89 flip-flop has no name of its own in the circuit.
        const std::string& cell = cells[static_cast<size_t>(p.startCell)].name;
        if (wire != printableString(cell)) wire = printableString(cell) + ", wire " + wire;
        wire += p.throughLatch ? " (D to Q, the latch open)" : " (clock to Q)";
      } else {
        wire += " (input)";
      }
    }
    const int64_t delay = s.gate < 0 ? 0 : n.gates()[static_cast<size_t>(s.gate)].delay;
    t.row({std::to_string(s.arrival), s.gate < 0 ? std::string() : std::to_string(delay), stepGate(n, s), wire});
  }
  std::ostringstream table;
  t.write(table);
  // The table one step further in than the path's heading.
  std::string text = table.str();
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    out << "    " << text.substr(from, end - from + 1);
    from = end + 1;
  }
  if (p.endCell >= 0 && p.required != kNoLate) {
    const ClockReport& c = a.clocks[static_cast<size_t>(p.clock)];
    out << "     required by " << p.required << " at the period " << c.period << ": slack "
        << (p.required - p.arrival) << "\n";
  }
}

}  // namespace

void writeTimingText(std::ostream& out, const TimingReportHeader& header, const Netlist& n,
                     const std::vector<StorageCell>& cells, const TimingAnalysis& a) {
  int64_t flipFlops = 0;
  for (const StorageCell& c : cells) flipFlops += c.kind == CellKind::FLIPFLOP ? 1 : 0;
  const int64_t latches = static_cast<int64_t>(cells.size()) - flipFlops;
  out << printable(header.fileName) << ": ";
  if (cells.empty()) {
    out << "a circuit without storage cells, ";
  } else {
    out << count(flipFlops, "flip-flop", "flip-flops") << ", " << count(latches, "latch", "latches") << ", ";
  }
  out << count(a.logicGates, "gate", "gates") << (cells.empty() ? "" : " outside them") << "; mode "
      << header.mode << ", times in time units\n";

  for (size_t k = 0; k < a.clocks.size(); ++k) {
    const ClockReport& c = a.clocks[k];
    out << "\nclock " << label(n, c.wire) << ": " << cellsOfClock(c) << "\n";
    if (!c.hasPeriod) {
      out << "  minimum clock period: none (" << printable(c.noPeriod) << ")\n";
      continue;
    }
    out << "  minimum clock period: " << c.period << "\n";
    out << "  (a 50 % duty cycle assumed: high " << c.high << " and low " << c.low
        << " at that period; the cells need high " << c.needHigh << " and low " << c.needLow << ")\n";
    out << "  set by " << limitText(cells, c) << "\n";
    if (c.unsafeInputs > 0) {
      out << "  at that period " << count(c.unsafeInputs, "input has", "inputs have")
          << " no safe time to change (below); ";
      if (c.inputPeriod > 0) {
        out << "every input has one from the period " << c.inputPeriod << " on\n";
      } else {
        out << "no longer period gives every input one\n";
      }
    }
    if (c.latestArrival != kNoLate) {
      out << "  the pins of its cells change from " << c.earliestArrival << " to " << c.latestArrival
          << " after the edge that launches the change\n";
    }
  }

  if (!cells.empty()) {
    out << "\ncells (setup, hold and clock to Q of each model; a latch's clock is its enable)\n";
    Table t;
    t.row({"cell", "kind", "edge", "clock", "setup", "hold", "Q1", "Q0", "high", "low", "set", "reset"});
    for (size_t i = 0; i < cells.size(); ++i) {
      const StorageCell& cell = cells[i];
      const CellReport& r = a.cells[i];
      const CellTiming& tm = *r.timing;
      std::vector<std::string> row = {printableString(cell.name), std::string(cellKindName(cell.kind)),
                                      std::string(cellEdgeName(cell)), label(n, cell.clock)};
      if (!tm.known) {
        row.push_back("not timed: " + printableString(tm.problem));
        t.row(row);
        continue;
      }
      auto release = [](const ReleaseTiming& x) {
        return x.present ? "recovery " + std::to_string(x.recovery) + ", removal " + std::to_string(x.removal)
                         : std::string("-");
      };
      row.insert(row.end(), {std::to_string(tm.setup), std::to_string(tm.hold), delays(tm.clockToQRise),
                             delays(tm.clockToQFall), std::to_string(tm.minHigh), std::to_string(tm.minLow),
                             release(tm.set), release(tm.reset)});
      t.row(row);
    }
    t.write(out);
    bool untimed = false;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (a.cells[i].timed || !a.cells[i].timing->known) continue;
      if (!untimed) out << "  not timed:\n";
      untimed = true;
      out << "    " << printable(cells[i].name) << ": " << printable(a.cells[i].problem) << "\n";
    }

    out << "\npaths into the cells (through the logic, from the start point named)\n";
    Table p;
    p.row({"pin", "shortest", "longest"});
    for (size_t i = 0; i < cells.size(); ++i) {
      for (int pin = 0; pin < kTimingPins; ++pin) {
        const PinPaths& pp = a.cells[i].pins[pin];
        if (!pp.present) continue;
        std::vector<std::string> row = {printableString(cells[i].name) + " " + kPinNames[pin]};
        if (!pp.problem.empty()) {
          row.push_back(printableString(pp.problem));
        } else if (!pp.reached) {
          row.push_back("no start point");
        } else {
          row.push_back(std::to_string(pp.shortest) + " from " + label(n, pp.shortestFrom));
          row.push_back(std::to_string(pp.longest) + " from " + label(n, pp.longestFrom));
        }
        p.row(row);
        for (const PinPaths::FromStart& s : pp.starts) {
          p.row({"  from " + label(n, s.wire), std::to_string(s.shortest), std::to_string(s.longest)});
        }
      }
    }
    p.write(out);
  }

  if (!a.paths.empty()) {
    const bool sequential = a.paths.front().endCell >= 0;
    out << "\n" << (sequential ? "critical paths" : "longest paths") << " (the worst " << a.paths.size()
        << " of " << a.pathCandidates
        << (sequential ? ", one for each pin and launching edge)\n" : ", one for each output)\n");
    for (size_t i = 0; i < a.paths.size(); ++i) writePath(out, n, cells, a, a.paths[i], i + 1);
  }

  bool anyWindow = false;
  for (const InputWindow& w : a.inputs) anyWindow = anyWindow || w.reaches;
  if (!a.inputs.empty()) {
    out << "\ninputs (when each may change after an active edge of its clock, at its minimum period,"
           " for the next edge to take it)\n";
    Table t;
    t.row({"input", "clock", "earliest", "latest"});
    for (const InputWindow& w : a.inputs) {
      std::vector<std::string> row = {label(n, w.wire)};
      if (!w.reaches) {
        row.push_back("reaches no cell");
      } else {
        const ClockReport& c = a.clocks[static_cast<size_t>(w.clock)];
        row.push_back(label(n, c.wire) + " " + kEdges[referenceEdge(c)]);
        if (!c.hasPeriod) {
          row.push_back("no period");
        } else if (w.always) {
          row.push_back("any time between edges");
        } else if (w.never) {
          row.push_back("never safe");
        } else {
          row.push_back(std::to_string(w.earliest));
          row.push_back(std::to_string(w.latest));
        }
      }
      t.row(row);
    }
    t.write(out);
  }
  (void)anyWindow;

  if (!a.outputs.empty()) {
    const bool clocked = !a.clocks.empty();
    out << "\noutputs (" << (clocked ? "their changes after each edge that launches them, and " : "")
        << (cells.empty() ? "their delays from the inputs)\n" : "their delays from the start points)\n");
    Table t;
    if (clocked) {
      t.row({"output", "after an edge", "shortest", "longest"});
    } else {
      t.row({"output", "shortest", "longest"});
    }
    for (const OutputReport& o : a.outputs) {
      std::vector<std::string> row = {label(n, o.wire)};
      if (o.cyclic) {
        row.push_back("a combinational cycle reaches it");
        t.row(row);
        continue;
      }
      if (clocked) {
        std::string edges;
        for (const auto& e : o.afterEdges) {
          edges += (edges.empty() ? "" : ", ") + range(e.earliest, e.latest) + " after " + kEdges[e.phase] +
                   " " + clockName(n, a, e.clock);
        }
        row.push_back(edges.empty() ? "-" : edges);
      }
      if (o.reached) {
        row.push_back(std::to_string(o.shortest) + " from " + label(n, o.shortestFrom));
        row.push_back(std::to_string(o.longest) + " from " + label(n, o.longestFrom));
      } else {
        row.push_back("-");
      }
      t.row(row);
    }
    t.write(out);
  }

  if (!a.loops.empty()) {
    out << "\ncycles (not timed)\n";
    for (const TimingLoop& loop : a.loops) {
      out << "  " << (loop.zeroDelay ? "zero-delay loop" : "combinational cycle") << " through wires ";
      constexpr size_t kShown = 10;
      for (size_t i = 0; i < loop.wires.size() && i < kShown; ++i) {
        out << (i == 0 ? "" : ", ") << label(n, loop.wires[i]);
      }
      if (loop.wires.size() > kShown) out << " and " << (loop.wires.size() - kShown) << " more";
      out << (loop.zeroDelay ? ": a time unit can go round it without end\n" : "\n");
    }
  }

  if (!a.notes.empty()) {
    out << "\nnotes\n";
    for (const std::string& note : a.notes) out << "  " << printable(note) << "\n";
  }
}

std::vector<std::string> timingSummary(const Netlist& n, const TimingAnalysis& a) {
  std::vector<std::string> lines;
  for (const ClockReport& c : a.clocks) {
    std::string text;
    const int64_t flipFlops = c.flipFlops[0] + c.flipFlops[1];
    const int64_t latches = c.latches[0] + c.latches[1];
    if (flipFlops > 0) text += count(flipFlops, "flip-flop", "flip-flops");
    if (latches > 0) text += (flipFlops > 0 ? " and " : "") + count(latches, "latch", "latches");
    text += " on " + label(n, c.wire);
    if (c.latestArrival != kNoLate) text += "; longest path " + std::to_string(c.latestArrival);
    text += c.hasPeriod ? "; minimum clock period " + std::to_string(c.period)
                        : "; no safe clock period (" + printableString(c.noPeriod) + ")";
    lines.push_back(std::move(text));
  }
  return lines;
}

namespace {

// JSON written by appending: values, and objects and arrays whose members
// it separates.
class Json {
 public:
  explicit Json(const Netlist& n) : n_(n) {}
  std::string& text() { return t_; }
  Json& open(char bracket) {
    comma();
    t_ += bracket;
    first_ = true;
    return *this;
  }
  Json& close(char bracket) {
    t_ += bracket;
    first_ = false;
    return *this;
  }
  Json& key(std::string_view k) {
    comma();
    appendJsonString(t_, k);
    t_ += ':';
    first_ = true;
    return *this;
  }
  Json& number(int64_t v) {
    comma();
    t_ += std::to_string(v);
    return *this;
  }
  Json& boolean(bool v) {
    comma();
    t_ += v ? "true" : "false";
    return *this;
  }
  Json& null() {
    comma();
    t_ += "null";
    return *this;
  }
  Json& string(std::string_view v) {
    comma();
    appendJsonString(t_, v);
    return *this;
  }
  // {"wire": N, "name": NAME or null}
  Json& wire(int32_t w) {
    open('{').key("wire").number(w).key("name");
    const std::string_view name = n_.hasWire(w) ? n_.wireName(w) : std::string_view();
    if (name.empty()) {
      null();
    } else {
      string(name);
    }
    return close('}');
  }
  Json& delays(const OutputDelay& d) { return open('[').number(d.first).number(d.last).close(']'); }

 private:
  void comma() {
    if (!first_) t_ += ',';
    first_ = false;
  }
  const Netlist& n_;
  std::string t_;
  bool first_ = true;
};

const char* limitName(PeriodLimit limit) {
  switch (limit) {
    case PeriodLimit::FLOOR: return "floor";
    case PeriodLimit::HIGH_PULSE: return "high_pulse";
    case PeriodLimit::LOW_PULSE: return "low_pulse";
    case PeriodLimit::SETUP: return "setup";
    case PeriodLimit::HOLD: return "hold";
    case PeriodLimit::NONE: break;
  }
  return "none";
}

void release(Json& j, std::string_view name, const ReleaseTiming& r) {
  j.key(name);
  if (!r.present) {
    j.null();
    return;
  }
  j.open('{').key("recovery").number(r.recovery).key("removal").number(r.removal);
  j.key("min_pulse").number(r.minPulse).key("to_q").delays(r.toQ).close('}');
}

}  // namespace

void writeTimingJson(std::ostream& out, const TimingReportHeader& header, const Netlist& n,
                     const std::vector<StorageCell>& cells, const TimingAnalysis& a) {
  Json j(n);
  int64_t flipFlops = 0;
  for (const StorageCell& c : cells) flipFlops += c.kind == CellKind::FLIPFLOP ? 1 : 0;
  j.open('{').key("circuit").string(header.fileName).key("mode").number(header.mode);
  j.key("flip_flops").number(flipFlops).key("latches").number(static_cast<int64_t>(cells.size()) - flipFlops);
  j.key("logic_gates").number(a.logicGates);

  j.key("clocks").open('[');
  for (const ClockReport& c : a.clocks) {
    j.open('{').key("clock").wire(c.wire);
    j.key("flip_flops").open('{').key("rising").number(c.flipFlops[0]).key("falling").number(c.flipFlops[1]).close('}');
    j.key("latches").open('{').key("open_high").number(c.latches[0]).key("open_low").number(c.latches[1]).close('}');
    j.key("minimum_period");
    if (c.hasPeriod) {
      j.number(c.period).key("high").number(c.high).key("low").number(c.low);
    } else {
      j.null().key("no_period").string(c.noPeriod);
    }
    j.key("need_high").number(c.needHigh).key("need_low").number(c.needLow);
    j.key("unsafe_inputs").number(c.unsafeInputs).key("input_period");
    if (c.inputPeriod > 0) j.number(c.inputPeriod); else j.null();
    j.key("inputs_settled_by").number(c.settledBy);
    j.key("limit").open('{').key("kind").string(limitName(c.limit));
    if (c.limitCell >= 0) {
      j.key("cell").string(cells[static_cast<size_t>(c.limitCell)].name);
      j.key("pin").string(kPinNames[static_cast<int>(c.limitPin)]);
    }
    j.close('}');
    j.key("earliest_arrival");
    if (c.earliestArrival == kNoEarly) j.null(); else j.number(c.earliestArrival);
    j.key("latest_arrival");
    if (c.latestArrival == kNoLate) j.null(); else j.number(c.latestArrival);
    j.close('}');
  }
  j.close(']');

  j.key("cells").open('[');
  for (size_t i = 0; i < cells.size(); ++i) {
    const StorageCell& cell = cells[i];
    const CellReport& r = a.cells[i];
    const CellTiming& t = *r.timing;
    j.open('{').key("name").string(cell.name).key("kind").string(cellKindName(cell.kind));
    j.key("edge").string(cellEdgeName(cell)).key("clock_pin").wire(cell.clock);
    j.key("clock");
    if (r.clock >= 0) j.wire(a.clocks[static_cast<size_t>(r.clock)].wire); else j.null();
    j.key("timed").boolean(r.timed).key("problem");
    if (r.problem.empty()) j.null(); else j.string(r.problem);
    if (t.known) {
      j.key("setup").number(t.setup).key("hold").number(t.hold);
      j.key("clock_to_q").open('{').key("rise").delays(t.clockToQRise).key("fall").delays(t.clockToQFall).close('}');
      if (cell.kind == CellKind::LATCH) {
        j.key("d_to_q").open('{').key("rise").delays(t.dToQRise).key("fall").delays(t.dToQFall).close('}');
      }
      j.key("min_high").number(t.minHigh).key("min_low").number(t.minLow);
      release(j, "set", t.set);
      release(j, "reset", t.reset);
    }
    if (r.clock >= 0) {
      j.key("insertion").number(r.insertion).key("inverted").boolean(r.inverted);
      j.key("capture_edge").string(kEdges[r.capturePhase]).key("launch_edge").string(kEdges[r.launchPhase]);
    }
    j.key("pins").open('{');
    for (int p = 0; p < kTimingPins; ++p) {
      const PinPaths& pp = r.pins[p];
      if (!pp.present) continue;
      const int32_t wire = p == 0 ? cell.d : p == 1 ? cell.set : cell.reset;
      j.key(kPinNames[p]).open('{').key("pin").wire(wire).key("problem");
      if (pp.problem.empty()) j.null(); else j.string(pp.problem);
      j.key("reached").boolean(pp.reached);
      if (pp.reached) {
        j.key("shortest").number(pp.shortest).key("shortest_from").wire(pp.shortestFrom);
        j.key("longest").number(pp.longest).key("longest_from").wire(pp.longestFrom);
      }
      if (!pp.starts.empty()) {
        j.key("starts").open('[');
        for (const PinPaths::FromStart& s : pp.starts) {
          j.open('{').key("start").wire(s.wire).key("shortest").number(s.shortest).key("longest").number(s.longest);
          j.close('}');
        }
        j.close(']');
      }
      j.close('}');
    }
    j.close('}').close('}');
  }
  j.close(']');

  j.key("paths").open('[');
  for (const TimingPath& p : a.paths) {
    j.open('{').key("start").wire(p.startWire).key("start_cell");
    if (p.startCell >= 0) j.string(cells[static_cast<size_t>(p.startCell)].name); else j.null();
    j.key("end").wire(p.endWire).key("end_cell");
    if (p.endCell >= 0) {
      j.string(cells[static_cast<size_t>(p.endCell)].name).key("pin").string(kPinNames[static_cast<int>(p.pin)]);
      j.key("clock").wire(a.clocks[static_cast<size_t>(p.clock)].wire).key("launch_edge").string(kEdges[p.launchPhase]);
      j.key("through_latch").boolean(p.throughLatch);
    } else {
      j.null();
    }
    j.key("arrival").number(p.arrival);
    if (p.endCell >= 0) {
      j.key("required");
      if (p.required == kNoLate) j.null(); else j.number(p.required);
      j.key("period");
      if (p.period == INT64_MAX) j.null(); else j.number(p.period);
    }
    j.key("steps").open('[');
    for (const TimingStep& s : p.steps) {
      j.open('{').key("time").number(s.arrival).key("wire").wire(s.wire).key("gate");
      if (s.gate < 0) {
        j.null().key("delay").null();
      } else {
        const Gate& g = n.gates()[static_cast<size_t>(s.gate)];
        j.string(gateKeyword(g.type)).key("delay").number(g.delay);
      }
      j.close('}');
    }
    j.close(']').close('}');
  }
  j.close(']');

  j.key("inputs").open('[');
  for (const InputWindow& w : a.inputs) {
    j.open('{').key("input").wire(w.wire).key("clock");
    if (!w.reaches) {
      j.null().close('}');
      continue;
    }
    const ClockReport& c = a.clocks[static_cast<size_t>(w.clock)];
    j.wire(c.wire).key("after_edge").string(kEdges[referenceEdge(c)]);
    j.key("any_time").boolean(w.always).key("never").boolean(w.never);
    j.key("earliest");
    if (!c.hasPeriod || w.always || w.never) j.null(); else j.number(w.earliest);
    j.key("latest");
    if (!c.hasPeriod || w.always || w.never) j.null(); else j.number(w.latest);
    j.close('}');
  }
  j.close(']');

  j.key("outputs").open('[');
  for (const OutputReport& o : a.outputs) {
    j.open('{').key("output").wire(o.wire).key("cyclic").boolean(o.cyclic).key("delays");
    if (o.reached) {
      j.open('{').key("shortest").number(o.shortest).key("shortest_from").wire(o.shortestFrom);
      j.key("longest").number(o.longest).key("longest_from").wire(o.longestFrom).close('}');
    } else {
      j.null();
    }
    j.key("after_edges").open('[');
    for (const auto& e : o.afterEdges) {
      j.open('{').key("clock").wire(a.clocks[static_cast<size_t>(e.clock)].wire).key("edge").string(kEdges[e.phase]);
      j.key("earliest").number(e.earliest).key("latest").number(e.latest).close('}');
    }
    j.close(']').close('}');
  }
  j.close(']');

  j.key("cycles").open('[');
  for (const TimingLoop& loop : a.loops) {
    j.open('{').key("zero_delay").boolean(loop.zeroDelay).key("wires").open('[');
    for (const int32_t w : loop.wires) j.wire(w);
    j.close(']').close('}');
  }
  j.close(']');

  j.key("notes").open('[');
  for (const std::string& note : a.notes) j.string(note);
  j.close(']').close('}');
  out << j.text() << '\n';
}
