// The static timing of a circuit: arrival times propagated over the gates
// outside the cells' models in topological order, once for each launching
// edge of each clock, once from every start point at time 0, and required
// times propagated back from the pins of each capturing edge.

#include "timing/static_timing.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>

namespace {

int64_t effective(int64_t requirement) { return std::max<int64_t>(requirement, 1); }

// The graph of the gates outside the cells: wires by index.
class Graph {
 public:
  Graph(const Netlist& netlist, const std::vector<StorageCell>& cells) : n_(netlist) {
    const size_t count = netlist.indexCount();
    cellOf_.assign(count, -1);
    for (size_t c = 0; c < cells.size(); ++c) {
      for (const int32_t wire : cells[c].wires) {
        const int32_t index = netlist.indexOf(wire);
        if (index >= 0) cellOf_[static_cast<size_t>(index)] = static_cast<int32_t>(c);
      }
    }
    // The drivers of each wire among the gates outside the cells.
    std::vector<uint32_t> degree(count, 0);
    driverStart_.assign(count + 1, 0);
    const auto gates = netlist.gates();
    for (size_t g = 0; g < gates.size(); ++g) {
      const int32_t out = netlist.indexOf(gates[g].out);
      if (cellOf_[static_cast<size_t>(out)] >= 0) continue;
      ++logicGates_;
      ++driverStart_[static_cast<size_t>(out) + 1];
      degree[static_cast<size_t>(out)] += gates[g].in2 < 0 || gates[g].in2 == gates[g].in1 ? 1 : 2;
    }
    for (size_t i = 0; i < count; ++i) driverStart_[i + 1] += driverStart_[i];
    drivers_.resize(driverStart_[count]);
    std::vector<uint32_t> fill(driverStart_.begin(), driverStart_.end() - 1);
    for (size_t g = 0; g < gates.size(); ++g) {
      const int32_t out = netlist.indexOf(gates[g].out);
      if (cellOf_[static_cast<size_t>(out)] >= 0) continue;
      drivers_[fill[static_cast<size_t>(out)]++] = static_cast<int32_t>(g);
    }
    // Kahn's order; what it never reaches lies on a cycle or after one.
    order_.reserve(count);
    position_.assign(count, -1);
    for (size_t i = 0; i < count; ++i) {
      if (degree[i] == 0 && netlist.hasIndex(static_cast<int32_t>(i))) order_.push_back(static_cast<int32_t>(i));
    }
    for (size_t next = 0; next < order_.size(); ++next) {
      const int32_t w = order_[next];
      position_[static_cast<size_t>(w)] = static_cast<int32_t>(next);
      for (const FanoutEntry& f : netlist.fanout(w)) {
        if (cellOf_[static_cast<size_t>(f.out)] >= 0) continue;
        if (--degree[static_cast<size_t>(f.out)] == 0) order_.push_back(f.out);
      }
    }
  }

  const Netlist& netlist() const { return n_; }
  size_t size() const { return cellOf_.size(); }
  int32_t cellOf(int32_t index) const { return cellOf_[static_cast<size_t>(index)]; }
  bool cyclic(int32_t index) const { return position_[static_cast<size_t>(index)] < 0; }
  int32_t position(int32_t index) const { return position_[static_cast<size_t>(index)]; }
  const std::vector<int32_t>& order() const { return order_; }
  int64_t logicGates() const { return logicGates_; }
  std::span<const int32_t> drivers(int32_t index) const {
    return {drivers_.data() + driverStart_[static_cast<size_t>(index)],
            drivers_.data() + driverStart_[static_cast<size_t>(index) + 1]};
  }
  // Calls f(entry) for each gate outside the cells that `index` feeds.
  template <class F>
  void forFanout(int32_t index, F f) const {
    for (const FanoutEntry& entry : n_.fanout(index)) {
      if (cellOf_[static_cast<size_t>(entry.out)] < 0) f(entry);
    }
  }

 private:
  const Netlist& n_;
  std::vector<int32_t> cellOf_;  // the cell whose model drives the wire; -1 for none
  std::vector<uint32_t> driverStart_;
  std::vector<int32_t> drivers_;
  std::vector<int32_t> order_;
  std::vector<int32_t> position_;  // in order_; -1 for a wire it lacks
  int64_t logicGates_ = 0;
};

// The strongly connected components of the wires that `keep` accepts,
// over the edges that `edge` accepts (Tarjan's, without recursion): those
// of two wires or more, or of one wire that feeds itself.
template <class Keep, class Edge>
std::vector<std::vector<int32_t>> cycles(const Graph& graph, const std::vector<int32_t>& wires,
                                         Keep keep, Edge edge) {
  std::vector<std::vector<int32_t>> found;
  std::unordered_map<int32_t, std::pair<int32_t, int32_t>> marks;  // index, low link
  std::vector<int32_t> stack;
  std::unordered_map<int32_t, bool> onStack;
  int32_t counter = 0;
  struct Frame {
    int32_t wire;
    size_t next;
  };
  for (const int32_t root : wires) {
    if (!keep(root) || marks.count(root) != 0) continue;
    std::vector<Frame> frames = {{root, 0}};
    marks[root] = {counter, counter};
    ++counter;
    stack.push_back(root);
    onStack[root] = true;
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const auto fanout = graph.netlist().fanout(frame.wire);
      bool descended = false;
      while (frame.next < fanout.size()) {
        const FanoutEntry& f = fanout[frame.next++];
        if (graph.cellOf(f.out) >= 0 || !keep(f.out) || !edge(f)) continue;
        const auto mark = marks.find(f.out);
        if (mark == marks.end()) {
          marks[f.out] = {counter, counter};
          ++counter;
          stack.push_back(f.out);
          onStack[f.out] = true;
          frames.push_back({f.out, 0});
          descended = true;
          break;
        }
        if (onStack[f.out]) {
          auto& low = marks[frame.wire].second;
          low = std::min(low, mark->second.first);
        }
      }
      if (descended) continue;
      const int32_t wire = frame.wire;
      frames.pop_back();
      const auto [index, low] = marks[wire];
      if (!frames.empty()) {
        auto& parentLow = marks[frames.back().wire].second;
        parentLow = std::min(parentLow, low);
      }
      if (low != index) continue;
      std::vector<int32_t> component;
      for (;;) {
        const int32_t w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        component.push_back(w);
        if (w == wire) break;
      }
      bool selfLoop = false;
      if (component.size() == 1) {
        for (const FanoutEntry& f : graph.netlist().fanout(wire)) {
          selfLoop = selfLoop || (f.out == wire && edge(f));
        }
      }
      if (component.size() > 1 || selfLoop) found.push_back(std::move(component));
    }
  }
  return found;
}

// A start point of a pass: its wire, and the times its change comes at.
struct Start {
  int32_t index;
  int64_t late;
  int64_t early;
};

// Arrival times by wire index from one set of start points.
struct Arrivals {
  std::vector<int64_t> late;
  std::vector<int64_t> early;
  std::unordered_map<int32_t, std::pair<int64_t, int64_t>> starts;

  bool reached(int32_t index) const { return late[static_cast<size_t>(index)] != kNoLate; }
};

Arrivals propagate(const Graph& graph, const std::vector<Start>& starts, bool withEarly = true) {
  Arrivals a;
  a.late.assign(graph.size(), kNoLate);
  if (withEarly) a.early.assign(graph.size(), kNoEarly);
  for (const Start& s : starts) {
    const auto i = static_cast<size_t>(s.index);
    a.late[i] = std::max(a.late[i], s.late);
    if (withEarly) a.early[i] = std::min(a.early[i], s.early);
    auto [entry, added] = a.starts.try_emplace(s.index, s.late, s.early);
    if (!added) entry->second = {std::max(entry->second.first, s.late), std::min(entry->second.second, s.early)};
  }
  int64_t* const late = a.late.data();
  int64_t* const early = withEarly ? a.early.data() : nullptr;
  for (const int32_t w : graph.order()) {
    const int64_t l = late[w];
    if (l == kNoLate) continue;
    const int64_t e = withEarly ? early[w] : 0;
    graph.forFanout(w, [&](const FanoutEntry& f) {
      late[f.out] = std::max(late[f.out], l + f.delay);
      if (withEarly) early[f.out] = std::min(early[f.out], e + f.delay);
    });
  }
  return a;
}

// The path to `index` that gives its latest (or earliest) arrival, from
// its start, in the arrivals `a`.
std::vector<TimingStep> traceBack(const Graph& graph, const Arrivals& a, int32_t index, bool latest,
                                  int64_t shift = 0) {
  const Netlist& n = graph.netlist();
  const std::vector<int64_t>& times = latest ? a.late : a.early;
  std::vector<TimingStep> steps;
  int32_t w = index;
  for (size_t guard = 0; guard <= graph.size(); ++guard) {
    const int64_t t = times[static_cast<size_t>(w)];
    const auto start = a.starts.find(w);
    if (start != a.starts.end() && (latest ? start->second.first : start->second.second) == t) {
      steps.push_back({n.numberOf(w), -1, t + shift});
      break;
    }
    int32_t from = -1;
    int32_t via = -1;
    for (const int32_t g : graph.drivers(w)) {
      const Gate& gate = n.gates()[static_cast<size_t>(g)];
      for (const int32_t in : {gate.in1, gate.in2}) {
        if (in < 0 || from >= 0) continue;
        const int32_t i = n.indexOf(in);
        if (times[static_cast<size_t>(i)] + gate.delay == t && times[static_cast<size_t>(i)] != kNoLate &&
            times[static_cast<size_t>(i)] != kNoEarly) {
          from = i;
          via = g;
        }
      }
      if (from >= 0) break;
    }
    steps.push_back({n.numberOf(w), via, t + shift});
    if (from < 0) break;  // cannot happen: every arrival comes from a start
    w = from;
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

// The start wire of the path that gives the arrival at `index`.
int32_t startOf(const Graph& graph, const Arrivals& a, int32_t index, bool latest) {
  const std::vector<TimingStep> steps = traceBack(graph, a, index, latest);
  return steps.empty() ? -1 : steps.front().wire;
}

// Times after an edge, as intervals [first, second], in order.
using Intervals = std::vector<std::pair<int64_t, int64_t>>;

// [from, to] within [low, high]; none when empty.
Intervals clipped(int64_t from, int64_t to, int64_t low, int64_t high) {
  from = std::max(from, low);
  to = std::min(to, high);
  if (from > to) return {};
  return {{from, to}};
}

Intervals intersect(const Intervals& x, const Intervals& y) {
  Intervals out;
  for (const auto& [a, b] : x) {
    for (const auto& [c, d] : y) {
      const int64_t lo = std::max(a, c);
      const int64_t hi = std::min(b, d);
      if (lo <= hi) out.push_back({lo, hi});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What one launching edge gives one pin: the latest arrival of a change
// launched by a clock-to-Q (lateA) or by a latch's D while it is open
// (lateB, before the open phase is added), and the earliest.
struct PinRecord {
  int32_t cell;
  TimingPin pin;
  int32_t index;  // the pin's wire
  int launchPhase;
  size_t pass;  // the launching edge's arrivals
  int64_t lateA = kNoLate;
  int64_t lateB = kNoLate;
  int64_t early = kNoEarly;
  int64_t setupP = 0;  // the shortest period that its setup allows (INT64_MAX: none)
  int64_t setupPB = 0;
  int64_t holdP = 0;
};

class Analyzer {
 public:
  Analyzer(const Netlist& netlist, const std::vector<StorageCell>& cells, CellTimingLibrary& library,
           const TimingOptions& options)
      : n_(netlist), cells_(cells), library_(library), options_(options), graph_(netlist, cells) {}

  TimingAnalysis run() {
    out_.logicGates = graph_.logicGates();
    out_.cells.resize(cells_.size());
    findInputs();
    findLoops();
    findClocks();
    collectStarts();
    launchPasses();
    clocksAsData();
    pinPaths();
    periods();
    inputWindows();
    outputs();
    criticalPaths();
    if (!cells_.empty() && n_.maxDelay() == 0) {
      out_.notes.push_back(
          "every gate has delay 0 (the cycle-accurate mode): a change launched at an edge reaches the pins in "
          "the edge's own time unit, so the rule of setup and hold finds no safe period; gatesim handles "
          "the clock's events of the unit first, and cells that start from a value take the D they had "
          "before the edge at any period of 2 or more (docs/timing.md)");
    }
    return std::move(out_);
  }

 private:
  int32_t indexOf(int32_t wire) const { return wire < 0 ? -1 : n_.indexOf(wire); }

  void findInputs() {
    isInput_.assign(graph_.size(), 0);
    for (const auto& [name, wire] : n_.inputs()) {
      const int32_t i = indexOf(wire);
      if (i < 0 || isInput_[static_cast<size_t>(i)]) continue;
      isInput_[static_cast<size_t>(i)] = 1;
      inputs_.push_back(i);
    }
    std::sort(inputs_.begin(), inputs_.end());
    for (const StorageCell& cell : cells_) {
      if (cell.powerOn >= 0) powerOn_.push_back(indexOf(cell.powerOn));
    }
    std::sort(powerOn_.begin(), powerOn_.end());
    powerOn_.erase(std::unique(powerOn_.begin(), powerOn_.end()), powerOn_.end());
  }

  void findLoops() {
    std::vector<int32_t> rest;
    for (size_t i = 0; i < graph_.size(); ++i) {
      const auto w = static_cast<int32_t>(i);
      if (n_.hasIndex(w) && graph_.cyclic(w)) rest.push_back(w);
    }
    if (rest.empty()) return;
    std::vector<uint8_t> left(graph_.size(), 0);
    for (const int32_t w : rest) left[static_cast<size_t>(w)] = 1;
    auto keepLeft = [&](int32_t w) { return left[static_cast<size_t>(w)] != 0; };
    for (std::vector<int32_t>& component :
         cycles(graph_, rest, keepLeft, [](const FanoutEntry&) { return true; })) {
      std::vector<uint8_t> inside(graph_.size(), 0);
      for (const int32_t w : component) inside[static_cast<size_t>(w)] = 1;
      const auto zero = cycles(
          graph_, component, [&](int32_t w) { return inside[static_cast<size_t>(w)] != 0; },
          [](const FanoutEntry& f) { return f.delay == 0; });
      const bool wholeZero = zero.size() == 1 && zero.front().size() == component.size();
      for (const auto& loop : zero) addLoop(loop, true);
      if (!wholeZero) addLoop(component, false);
    }
    std::sort(out_.loops.begin(), out_.loops.end(), [](const TimingLoop& a, const TimingLoop& b) {
      return a.wires.front() < b.wires.front();
    });
  }
  void addLoop(const std::vector<int32_t>& indices, bool zeroDelay) {
    TimingLoop loop;
    loop.zeroDelay = zeroDelay;
    for (const int32_t i : indices) loop.wires.push_back(n_.numberOf(i));
    std::sort(loop.wires.begin(), loop.wires.end());
    out_.loops.push_back(std::move(loop));
  }

  std::string cellName(int32_t c) const { return cells_[static_cast<size_t>(c)].name; }
  static const char* pinName(TimingPin pin) {
    return pin == TimingPin::D ? "D" : pin == TimingPin::SET ? "set" : "reset";
  }

  // Each cell's clock: an input reached through buffers and inverters.
  void findClocks() {
    std::unordered_map<int32_t, int32_t> clockOf;  // root index -> clock
    for (size_t c = 0; c < cells_.size(); ++c) {
      const StorageCell& cell = cells_[c];
      CellReport& r = out_.cells[c];
      r.timing = &library_.timing(cell, n_);
      for (int p = 0; p < kTimingPins; ++p) {
        r.pins[p].present = p == 0 || (p == 1 ? cell.hasSet() : cell.hasReset());
      }
      if (!r.timing->known) {
        r.problem = "its model cannot be timed: " + r.timing->problem;
        continue;
      }
      int32_t root = -1;
      int64_t insertion = 0;
      bool inverted = false;
      int32_t w = indexOf(cell.clock);
      for (size_t steps = 0; steps <= graph_.size() && w >= 0; ++steps) {
        if (isInput_[static_cast<size_t>(w)]) {
          root = w;
          break;
        }
        if (graph_.cellOf(w) >= 0) {
          r.problem = "its clock comes from the cell " + cellName(graph_.cellOf(w)) +
                      " (a generated clock)";
          break;
        }
        const auto drivers = graph_.drivers(w);
        if (drivers.size() != 1) {
          r.problem = drivers.empty() ? "its clock comes from no input"
                                      : "its clock is driven by " + std::to_string(drivers.size()) + " gates";
          break;
        }
        const Gate& gate = n_.gates()[static_cast<size_t>(drivers.front())];
        const bool single = gate.type == NOT || gate.in2 == gate.in1;
        if (!single || gate.type == XOR || gate.type == XNOR) {
          r.problem = single ? "its clock is a constant"
                             : "its clock comes through a gate of two inputs (a gated or generated clock)";
          break;
        }
        insertion += gate.delay;
        if (gate.type == NOT || gate.type == NAND || gate.type == NOR) inverted = !inverted;
        w = indexOf(gate.in1);
      }
      if (root < 0) {
        if (r.problem.empty()) r.problem = "its clock goes round a loop";
        continue;
      }
      const auto [entry, added] = clockOf.try_emplace(root, static_cast<int32_t>(out_.clocks.size()));
      if (added) {
        ClockReport clock;
        clock.wire = n_.numberOf(root);
        out_.clocks.push_back(clock);
        clockRoots_.push_back(root);
      }
      r.clock = entry->second;
      r.insertion = insertion;
      r.inverted = inverted;
      const bool risingAtPin = captureEdgeValue(cell) == HIGH;
      r.capturePhase = risingAtPin != inverted ? 0 : 1;
      const bool latch = cell.kind == CellKind::LATCH;
      r.launchPhase = latch ? 1 - r.capturePhase : r.capturePhase;
      r.timed = true;
      ClockReport& clock = out_.clocks[static_cast<size_t>(r.clock)];
      if (latch) {
        ++clock.latches[r.launchPhase];
      } else {
        ++clock.flipFlops[r.capturePhase];
      }
      const CellTiming& t = *r.timing;
      clock.needHigh = std::max<int64_t>(clock.needHigh, inverted ? t.minLow : t.minHigh);
      clock.needLow = std::max<int64_t>(clock.needLow, inverted ? t.minHigh : t.minLow);
    }
  }

  int64_t setupOf(size_t c, TimingPin pin) const {
    const CellTiming& t = *out_.cells[c].timing;
    return effective(pin == TimingPin::D ? t.setup : pin == TimingPin::SET ? t.set.recovery : t.reset.recovery);
  }
  int64_t holdOf(size_t c, TimingPin pin) const {
    const CellTiming& t = *out_.cells[c].timing;
    return effective(pin == TimingPin::D ? t.hold : pin == TimingPin::SET ? t.set.removal : t.reset.removal);
  }
  int32_t pinWire(size_t c, TimingPin pin) const {
    const StorageCell& cell = cells_[c];
    return pin == TimingPin::D ? cell.d : pin == TimingPin::SET ? cell.set : cell.reset;
  }

  // Every start point: the inputs, the cells' Q, and a cell's other wires
  // that a gate outside it reads (not timed as starts).
  void collectStarts() {
    for (const int32_t i : inputs_) allStarts_.push_back({i, 0, 0});
    for (size_t c = 0; c < cells_.size(); ++c) {
      const int32_t q = indexOf(cells_[c].q);
      if (q >= 0) allStarts_.push_back({q, 0, 0});
    }
    std::vector<uint8_t> noted(cells_.size(), 0);
    for (const Gate& gate : n_.gates()) {
      if (graph_.cellOf(indexOf(gate.out)) >= 0) continue;
      for (const int32_t in : {gate.in1, gate.in2}) {
        if (in < 0) continue;
        const int32_t i = indexOf(in);
        const int32_t c = graph_.cellOf(i);
        if (c < 0 || in == cells_[static_cast<size_t>(c)].q) continue;
        allStarts_.push_back({i, 0, 0});
        if (!noted[static_cast<size_t>(c)]) {
          noted[static_cast<size_t>(c)] = 1;
          out_.notes.push_back("a gate outside the model of " + cellName(c) + " reads its wire " +
                               std::to_string(in) + ": the paths from it are not timed as its clock's");
        }
      }
    }
    std::sort(allStarts_.begin(), allStarts_.end(),
              [](const Start& a, const Start& b) { return a.index < b.index; });
    allStarts_.erase(std::unique(allStarts_.begin(), allStarts_.end(),
                                 [](const Start& a, const Start& b) { return a.index == b.index; }),
                     allStarts_.end());
    isStart_.assign(graph_.size(), 0);
    for (const Start& s : allStarts_) isStart_[static_cast<size_t>(s.index)] = 1;
    pure_ = propagate(graph_, allStarts_);
    bool anyTimed = false;
    for (const CellReport& r : out_.cells) anyTimed = anyTimed || r.timed;
    if (!cells_.empty()) {
      std::vector<Start> inputs;
      for (const int32_t i : inputs_) inputs.push_back({i, 0, 0});
      fromInputs_ = propagate(graph_, inputs);
    }
    anyTimed_ = anyTimed;
  }

  const Arrivals& inputArrivals() const { return cells_.empty() ? pure_ : fromInputs_; }

  // One pass for each launching edge of each clock: the clock-to-Q of its
  // cells, and a latch's D while open (lateB) in a pass of its own.
  struct Launch {
    int32_t clock;
    int phase;
    Arrivals a;
    Arrivals b;  // latches' transparency; empty `late` when the edge opens none
  };

  void launchPasses() {
    for (size_t k = 0; k < out_.clocks.size(); ++k) {
      for (int phase = 0; phase < 2; ++phase) {
        std::vector<Start> starts;
        std::vector<Start> latchStarts;
        for (size_t c = 0; c < cells_.size(); ++c) {
          const CellReport& r = out_.cells[c];
          if (!r.timed || r.clock != static_cast<int32_t>(k) || r.launchPhase != phase) continue;
          const CellTiming& t = *r.timing;
          const int32_t q = indexOf(cells_[c].q);
          int64_t late = r.insertion + std::max(t.clockToQRise.last, t.clockToQFall.last);
          int64_t early = r.insertion + std::min(t.clockToQRise.first, t.clockToQFall.first);
          if (cells_[c].kind == CellKind::LATCH) {
            early = std::min<int64_t>(early, r.insertion + std::min(t.dToQRise.first, t.dToQFall.first));
            latchStarts.push_back({q, r.insertion + std::max(t.dToQRise.last, t.dToQFall.last) -
                                          setupOf(c, TimingPin::D),
                                   early});
          }
          starts.push_back({q, late, early});
        }
        Launch launch{static_cast<int32_t>(k), phase, propagate(graph_, starts), {}};
        if (!latchStarts.empty()) launch.b = propagate(graph_, latchStarts, false);
        launches_.push_back(std::move(launch));
      }
    }
  }

  void pinPaths() {
    for (size_t c = 0; c < cells_.size(); ++c) {
      CellReport& r = out_.cells[c];
      for (int p = 0; p < kTimingPins; ++p) {
        PinPaths& pin = r.pins[p];
        if (!pin.present) continue;
        const int32_t i = indexOf(pinWire(c, static_cast<TimingPin>(p)));
        if (i < 0) continue;
        if (graph_.cyclic(i)) {
          pin.problem = "a combinational cycle reaches it";
          continue;
        }
        if (!pure_.reached(i)) continue;
        pin.reached = true;
        pin.longest = pure_.late[static_cast<size_t>(i)];
        pin.shortest = pure_.early[static_cast<size_t>(i)];
        pin.longestFrom = startOf(graph_, pure_, i, true);
        pin.shortestFrom = startOf(graph_, pure_, i, false);
        if (options_.eachStart) pin.starts = eachStart(i);
      }
    }
  }

  // The longest and shortest delay from every start point in the cone of
  // `pin`.
  std::vector<PinPaths::FromStart> eachStart(int32_t pin) {
    std::vector<int32_t> cone = {pin};
    std::unordered_map<int32_t, std::pair<int64_t, int64_t>> toPin;  // longest, shortest
    toPin[pin] = {0, 0};
    for (size_t next = 0; next < cone.size(); ++next) {
      for (const int32_t g : graph_.drivers(cone[next])) {
        const Gate& gate = n_.gates()[static_cast<size_t>(g)];
        for (const int32_t in : {gate.in1, gate.in2}) {
          if (in < 0) continue;
          const int32_t i = indexOf(in);
          if (toPin.try_emplace(i, kNoLate, kNoEarly).second) cone.push_back(i);
        }
      }
    }
    // Latest in the order first: a wire's fan-out within the cone is done
    // before the wire.
    std::sort(cone.begin(), cone.end(),
              [&](int32_t a, int32_t b) { return graph_.position(a) > graph_.position(b); });
    std::vector<PinPaths::FromStart> starts;
    for (const int32_t w : cone) {
      auto& [longest, shortest] = toPin[w];
      graph_.forFanout(w, [&](const FanoutEntry& f) {
        const auto found = toPin.find(f.out);
        if (found == toPin.end() || found->second.first == kNoLate) return;
        longest = std::max(longest, found->second.first + f.delay);
        shortest = std::min(shortest, found->second.second + f.delay);
      });
      if (isStart_[static_cast<size_t>(w)] && longest != kNoLate) {
        starts.push_back({n_.numberOf(w), shortest, longest});
      }
    }
    std::sort(starts.begin(), starts.end(),
              [](const PinPaths::FromStart& a, const PinPaths::FromStart& b) { return a.wire < b.wire; });
    return starts;
  }

  // ---- Periods ----

  static int64_t span(int launch, int capture, int64_t period) {
    if (launch == capture) return period;
    return launch == 0 ? highPhase(period) : lowPhase(period);
  }
  static int64_t openPhase(int launch, int64_t period) {
    return launch == 0 ? highPhase(period) : lowPhase(period);
  }
  bool setupOkA(const PinRecord& r, int64_t period) const {
    const CellReport& cell = out_.cells[static_cast<size_t>(r.cell)];
    return r.lateA == kNoLate ||
           r.lateA + setupOf(static_cast<size_t>(r.cell), r.pin) - cell.insertion <=
               span(r.launchPhase, cell.capturePhase, period);
  }
  bool setupOkB(const PinRecord& r, int64_t period) const {
    const CellReport& cell = out_.cells[static_cast<size_t>(r.cell)];
    return r.lateB == kNoLate ||
           openPhase(r.launchPhase, period) + r.lateB + setupOf(static_cast<size_t>(r.cell), r.pin) -
                   cell.insertion <=
               span(r.launchPhase, cell.capturePhase, period);
  }
  bool holdOk(const PinRecord& r, int64_t period) const {
    const CellReport& cell = out_.cells[static_cast<size_t>(r.cell)];
    return r.early == kNoEarly ||
           r.early >= span(r.launchPhase, cell.capturePhase, period) - period + cell.insertion +
                          holdOf(static_cast<size_t>(r.cell), r.pin);
  }
  // The shortest period from 2 up to `upper` at which `ok` holds; INT64_MAX
  // when it does not hold at `upper`. REQUIRES: ok is monotone.
  template <class Ok>
  static int64_t shortestPeriod(int64_t upper, Ok ok) {
    if (!ok(upper)) return INT64_MAX;
    int64_t lo = 2;
    int64_t hi = upper;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (ok(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

  void periods() {
    for (size_t pass = 0; pass < launches_.size(); ++pass) {
      const Launch& launch = launches_[pass];
      for (size_t c = 0; c < cells_.size(); ++c) {
        const CellReport& r = out_.cells[c];
        if (!r.timed) continue;
        for (int p = 0; p < kTimingPins; ++p) {
          if (!r.pins[p].present || !r.pins[p].problem.empty()) continue;
          const int32_t i = indexOf(pinWire(c, static_cast<TimingPin>(p)));
          if (i < 0 || !launch.a.reached(i)) continue;
          if (launch.clock != r.clock) {
            noteCrossing(launch.clock, r.clock);
            continue;
          }
          PinRecord record{static_cast<int32_t>(c), static_cast<TimingPin>(p), i, launch.phase, pass};
          record.lateA = launch.a.late[static_cast<size_t>(i)];
          record.early = launch.a.early[static_cast<size_t>(i)];
          if (!launch.b.late.empty() && launch.b.reached(i)) record.lateB = launch.b.late[static_cast<size_t>(i)];
          records_.push_back(record);
        }
      }
    }
    for (size_t k = 0; k < out_.clocks.size(); ++k) clockPeriod(k);
  }

  void noteCrossing(int32_t from, int32_t to) {
    if (!crossings_.insert({from, to}).second) return;
    out_.notes.push_back("paths from the cells of " + wireLabel(from) + " to those of " + wireLabel(to) +
                         " are not timed: the clocks are not related");
  }
  std::string wireLabel(int32_t clock) const {
    const int32_t wire = out_.clocks[static_cast<size_t>(clock)].wire;
    const std::string_view name = n_.wireName(wire);
    return name.empty() ? "wire " + std::to_string(wire) : std::string(name);
  }

  void clockPeriod(size_t k) {
    ClockReport& clock = out_.clocks[k];
    // Every requirement holds from some period up to any longer one, so
    // that each period found by halving is the shortest.
    int64_t bound = 4 + 2 * (clock.needHigh + clock.needLow);
    for (const PinRecord& r : records_) {
      if (out_.cells[static_cast<size_t>(r.cell)].clock != static_cast<int32_t>(k)) continue;
      const int64_t ins = out_.cells[static_cast<size_t>(r.cell)].insertion;
      const int64_t most = std::max<int64_t>(0, r.lateA) + std::max<int64_t>(0, r.lateB) +
                           std::abs(r.early == kNoEarly ? 0 : r.early) + std::abs(ins) +
                           setupOf(static_cast<size_t>(r.cell), r.pin) + holdOf(static_cast<size_t>(r.cell), r.pin);
      bound = std::max(bound, 4 * most + 4);
    }
    const int64_t pulses = std::max<int64_t>({2, 2 * clock.needHigh, 2 * clock.needLow - 1});
    int64_t period = pulses;
    clock.limit = pulses == 2 ? PeriodLimit::FLOOR
                  : 2 * clock.needHigh >= 2 * clock.needLow - 1 ? PeriodLimit::HIGH_PULSE
                                                              : PeriodLimit::LOW_PULSE;
    const PinRecord* worst = nullptr;
    for (PinRecord& r : records_) {
      if (out_.cells[static_cast<size_t>(r.cell)].clock != static_cast<int32_t>(k)) continue;
      r.setupP = shortestPeriod(bound, [&](int64_t p) { return setupOkA(r, p); });
      r.setupPB = shortestPeriod(bound, [&](int64_t p) { return setupOkB(r, p); });
      r.holdP = shortestPeriod(bound, [&](int64_t p) { return holdOk(r, p); });
      const int64_t need = std::max({r.setupP, r.setupPB, r.holdP});
      const int32_t ins = static_cast<int32_t>(out_.cells[static_cast<size_t>(r.cell)].insertion);
      if (r.lateA != kNoLate) clock.latestArrival = std::max(clock.latestArrival, r.lateA - ins);
      if (r.early != kNoEarly) clock.earliestArrival = std::min(clock.earliestArrival, r.early - ins);
      if (need > period) {
        period = need;
        worst = &r;
      }
    }
    if (worst != nullptr) {
      clock.limitCell = worst->cell;
      clock.limitPin = worst->pin;
      clock.limit = worst->holdP >= std::max(worst->setupP, worst->setupPB) ? PeriodLimit::HOLD : PeriodLimit::SETUP;
    }
    if (period == INT64_MAX) {
      const PinRecord& r = *worst;
      const std::string where = std::string(pinName(r.pin)) + " of " + cellName(r.cell);
      clock.noPeriod = r.holdP == INT64_MAX
                           ? "the hold of the " + where + " fails at every period"
                           : "the setup of the " + where + " fails at every period (a loop through an open latch)";
    }
    for (size_t c = 0; c < cells_.size() && clock.noPeriod.empty(); ++c) {
      const CellReport& r = out_.cells[c];
      if (r.clock != static_cast<int32_t>(k)) continue;
      for (int p = 0; p < kTimingPins && clock.noPeriod.empty(); ++p) {
        if (r.pins[p].present && !r.pins[p].problem.empty()) {
          clock.noPeriod = r.pins[p].problem + ": the " + pinName(static_cast<TimingPin>(p)) + " of " +
                           cellName(static_cast<int32_t>(c));
        }
      }
    }
    if (!clock.noPeriod.empty()) return;
    clock.hasPeriod = true;
    clock.period = period;
    clock.high = highPhase(period);
    clock.low = lowPhase(period);
  }

  // ---- Inputs ----

  void inputWindows() {
    std::vector<uint8_t> reaches(inputs_.size(), 0);
    for (size_t k = 0; k < out_.clocks.size(); ++k) {
      const ClockReport& clock = out_.clocks[k];
      std::vector<InputWindow> windows(inputs_.size());
      for (int phase = 0; phase < 2; ++phase) {
        // Backwards from the pins that capture at `phase`: the least of
        // (the latest arrival allowed - the longest path) and the greatest
        // of (the earliest allowed - the shortest path), after the edge.
        std::vector<int64_t> latest(graph_.size(), kNoEarly);
        std::vector<int64_t> earliest(graph_.size(), kNoLate);
        bool any = false;
        for (size_t c = 0; c < cells_.size(); ++c) {
          const CellReport& r = out_.cells[c];
          if (!r.timed || r.clock != static_cast<int32_t>(k) || r.capturePhase != phase) continue;
          for (int p = 0; p < kTimingPins; ++p) {
            if (!r.pins[p].present || !r.pins[p].problem.empty()) continue;
            const auto i = static_cast<size_t>(indexOf(pinWire(c, static_cast<TimingPin>(p))));
            any = true;
            latest[i] = std::min(latest[i], r.insertion - setupOf(c, static_cast<TimingPin>(p)));
            earliest[i] = std::max(earliest[i], r.insertion + holdOf(c, static_cast<TimingPin>(p)));
          }
        }
        if (!any) continue;
        const auto& order = graph_.order();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
          const auto w = static_cast<size_t>(*it);
          graph_.forFanout(*it, [&](const FanoutEntry& f) {
            const auto o = static_cast<size_t>(f.out);
            if (latest[o] == kNoEarly) return;
            latest[w] = std::min(latest[w], latest[o] - f.delay);
            earliest[w] = std::max(earliest[w], earliest[o] - f.delay);
          });
        }
        for (size_t n = 0; n < inputs_.size(); ++n) {
          const auto i = static_cast<size_t>(inputs_[n]);
          if (latest[i] == kNoEarly) continue;
          reaches[n] = 1;
          windows[n].reaches = true;
          windows[n].captures[phase] = true;
          windows[n].after[phase] = earliest[i];
          windows[n].before[phase] = latest[i];
        }
      }
      for (size_t n = 0; n < inputs_.size(); ++n) {
        const int32_t i = inputs_[n];
        if (!windows[n].reaches || isClockRoot(i) || isPowerOn(i)) continue;
        InputWindow& window = windows[n];
        window.wire = n_.numberOf(i);
        window.clock = static_cast<int32_t>(k);
        out_.inputs.push_back(clock.hasPeriod ? windowAt(window, clock, clock.period) : window);
      }
    }
    for (size_t n = 0; n < inputs_.size(); ++n) {
      const int32_t i = inputs_[n];
      if (reaches[n] || isClockRoot(i) || isPowerOn(i) || out_.clocks.empty()) continue;
      InputWindow window;
      window.wire = n_.numberOf(i);
      out_.inputs.push_back(window);
    }
    std::stable_sort(out_.inputs.begin(), out_.inputs.end(),
                     [](const InputWindow& a, const InputWindow& b) { return a.wire < b.wire; });
    for (size_t k = 0; k < out_.clocks.size(); ++k) inputPeriod(k);
  }

  // The clock's input period and the settling of the inputs set at time 0.
  void inputPeriod(size_t k) {
    ClockReport& clock = out_.clocks[k];
    std::vector<const InputWindow*> mine;
    int64_t spread = 0;
    for (const InputWindow& w : out_.inputs) {
      if (w.clock != static_cast<int32_t>(k)) continue;
      mine.push_back(&w);
      for (int phase = 0; phase < 2; ++phase) {
        if (!w.captures[phase]) continue;
        spread = std::max(spread, w.after[phase] - w.before[phase]);
        // An edge at F, or F plus the high or low phase for the other
        // edge, must come after the change at 0 has arrived.
        clock.settledBy = std::max(clock.settledBy, -w.before[phase]);
      }
    }
    if (!clock.hasPeriod) return;
    auto unsafe = [&](int64_t period) {
      int64_t count = 0;
      for (const InputWindow* w : mine) count += windowAt(*w, clock, period).never ? 1 : 0;
      return count;
    };
    clock.unsafeInputs = unsafe(clock.period);
    const int64_t last = clock.period + spread + 2;
    for (int64_t period = clock.period; period <= last; ++period) {
      if (unsafe(period) == 0) {
        clock.inputPeriod = period;
        break;
      }
    }
  }

  bool isClockRoot(int32_t index) const {
    return std::find(clockRoots_.begin(), clockRoots_.end(), index) != clockRoots_.end();
  }

  // A clock that logic reads besides the cells: its paths are not timed.
  void clocksAsData() {
    for (size_t k = 0; k < clockRoots_.size(); ++k) {
      const Arrivals a = propagate(graph_, {{clockRoots_[k], 0, 0}}, false);
      bool reaches = false;
      for (size_t c = 0; c < cells_.size() && !reaches; ++c) {
        for (int p = 0; p < kTimingPins; ++p) {
          const int32_t wire = out_.cells[c].pins[p].present ? pinWire(c, static_cast<TimingPin>(p)) : -1;
          if (wire >= 0 && a.reached(indexOf(wire))) reaches = true;
        }
      }
      for (const auto& [name, wire] : n_.outputs()) {
        if (a.reached(indexOf(wire))) reaches = true;
      }
      if (reaches) {
        out_.notes.push_back("logic reads the clock " + wireLabel(static_cast<int32_t>(k)) +
                             ": the paths from it are not timed");
      }
    }
  }

  bool isPowerOn(int32_t index) const {
    return std::binary_search(powerOn_.begin(), powerOn_.end(), index);
  }

  // ---- Outputs ----

  void outputs() {
    const Arrivals& fromInputs = inputArrivals();
    std::vector<uint8_t> done(graph_.size(), 0);
    for (const auto& [name, wire] : n_.outputs()) {
      const int32_t i = indexOf(wire);
      if (i < 0) continue;
      OutputReport o;
      o.wire = wire;
      if (graph_.cyclic(i)) {
        o.cyclic = true;
      } else {
        if (fromInputs.reached(i)) {
          o.fromInputs = true;
          o.longest = fromInputs.late[static_cast<size_t>(i)];
          o.shortest = fromInputs.early[static_cast<size_t>(i)];
          o.longestFrom = startOf(graph_, fromInputs, i, true);
          o.shortestFrom = startOf(graph_, fromInputs, i, false);
        }
        for (const Launch& launch : launches_) {
          if (!launch.a.reached(i)) continue;
          o.afterEdges.push_back({launch.clock, launch.phase, launch.a.early[static_cast<size_t>(i)],
                                  launch.a.late[static_cast<size_t>(i)]});
        }
      }
      out_.outputs.push_back(std::move(o));
    }
  }

  // ---- Critical paths ----

  void criticalPaths() {
    std::vector<TimingPath> candidates;
    if (anyTimed_) {
      for (const PinRecord& r : records_) {
        const CellReport& cell = out_.cells[static_cast<size_t>(r.cell)];
        const ClockReport& clock = out_.clocks[static_cast<size_t>(cell.clock)];
        for (const bool latch : {false, true}) {
          const int64_t late = latch ? r.lateB : r.lateA;
          if (late == kNoLate || (latch && !clock.hasPeriod)) continue;
          TimingPath path;
          path.endCell = r.cell;
          path.pin = r.pin;
          path.endWire = n_.numberOf(r.index);
          path.clock = cell.clock;
          path.launchPhase = r.launchPhase;
          path.throughLatch = latch;
          const int64_t open = latch ? openPhase(r.launchPhase, clock.period) : 0;
          path.arrival = late + open;
          path.period = latch ? r.setupPB : r.setupP;
          if (clock.hasPeriod) {
            path.required = span(r.launchPhase, cell.capturePhase, clock.period) + cell.insertion -
                            setupOf(static_cast<size_t>(r.cell), r.pin);
          }
          candidates.push_back(std::move(path));
          candidateRecords_.push_back(&r);
        }
      }
      out_.pathCandidates = candidates.size();
      std::vector<size_t> order(candidates.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TimingPath& x = candidates[a];
        const TimingPath& y = candidates[b];
        if (x.period != y.period) return x.period > y.period;
        return x.arrival - x.required > y.arrival - y.required;
      });
      const size_t keep = std::min(order.size(), static_cast<size_t>(std::max(0, options_.paths)));
      for (size_t i = 0; i < keep; ++i) {
        TimingPath path = candidates[order[i]];
        const PinRecord& r = *candidateRecords_[order[i]];
        const Launch& launch = launches_[r.pass];
        const int64_t open = path.throughLatch ? openPhase(r.launchPhase, out_.clocks[static_cast<size_t>(path.clock)].period) : 0;
        path.steps = traceBack(graph_, path.throughLatch ? launch.b : launch.a, r.index, true, open);
        if (!path.steps.empty()) {
          path.startWire = path.steps.front().wire;
          const int32_t c = graph_.cellOf(indexOf(path.startWire));
          path.startCell = c;
        }
        out_.paths.push_back(std::move(path));
      }
      return;
    }
    const Arrivals& a = inputArrivals();
    std::vector<const OutputReport*> outs;
    for (const OutputReport& o : out_.outputs) {
      if (o.fromInputs) outs.push_back(&o);
    }
    out_.pathCandidates = outs.size();
    std::stable_sort(outs.begin(), outs.end(),
                     [](const OutputReport* x, const OutputReport* y) { return x->longest > y->longest; });
    const size_t keep = std::min(outs.size(), static_cast<size_t>(std::max(0, options_.paths)));
    for (size_t i = 0; i < keep; ++i) {
      TimingPath path;
      path.endWire = outs[i]->wire;
      path.arrival = outs[i]->longest;
      path.steps = traceBack(graph_, a, indexOf(path.endWire), true);
      if (!path.steps.empty()) path.startWire = path.steps.front().wire;
      out_.paths.push_back(std::move(path));
    }
  }

  const Netlist& n_;
  const std::vector<StorageCell>& cells_;
  CellTimingLibrary& library_;
  TimingOptions options_;
  Graph graph_;
  TimingAnalysis out_;
  std::vector<uint8_t> isInput_;
  std::vector<int32_t> inputs_;  // indices, ascending
  std::vector<int32_t> powerOn_;
  std::vector<int32_t> clockRoots_;  // by clock
  std::vector<Start> allStarts_;
  std::vector<uint8_t> isStart_;
  Arrivals pure_;
  Arrivals fromInputs_;
  bool anyTimed_ = false;
  std::vector<Launch> launches_;
  std::vector<PinRecord> records_;
  std::vector<const PinRecord*> candidateRecords_;
  std::set<std::pair<int32_t, int32_t>> crossings_;
};

}  // namespace

InputWindow windowAt(const InputWindow& input, const ClockReport& clock, int64_t period) {
  InputWindow window = input;
  window.always = window.never = false;
  window.earliest = window.latest = 0;
  if (!input.reaches) return window;
  if (period < 2) {
    window.never = true;
    return window;
  }
  // A change at t, strictly between two reference edges, must reach each
  // pin by its first capture edge after t less its setup, and after the
  // one before that plus its hold.
  const int reference = referenceEdge(clock);
  Intervals allowed = {{1, period - 1}};
  int64_t excluded = 0;  // edges of the other kind between two reference edges
  for (int phase = 0; phase < 2; ++phase) {
    if (!input.captures[phase]) continue;
    const int64_t after = input.after[phase];
    const int64_t before = input.before[phase];
    if (phase == reference) {
      allowed = intersect(allowed, clipped(after, period + before, 1, period - 1));
      continue;
    }
    const int64_t edge = reference == 0 ? highPhase(period) : lowPhase(period);
    Intervals mine = clipped(edge - period + after, edge + before, 1, edge - 1);
    const Intervals later = clipped(edge + after, edge + period + before, edge + 1, period - 1);
    mine.insert(mine.end(), later.begin(), later.end());
    allowed = intersect(allowed, mine);
    excluded = 1;
  }
  if (allowed.empty()) {
    window.never = true;
    return window;
  }
  int64_t total = 0;
  for (const auto& [from, to] : allowed) total += to - from + 1;
  window.always = total >= period - 1 - excluded;
  window.earliest = allowed.front().first;
  window.latest = allowed.front().second;
  return window;
}

TimingAnalysis analyzeTiming(const Netlist& netlist, const std::vector<StorageCell>& cells,
                             CellTimingLibrary& library, const TimingOptions& options) {
  return Analyzer(netlist, cells, library, options).run();
}
