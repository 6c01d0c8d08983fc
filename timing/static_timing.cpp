// The static timing of a circuit: arrival times propagated over the gates
// outside the cells' models in topological order, once for each launching
// edge of each clock, once from every start point at time 0, and required
// times propagated back from the pins of each capturing edge.

#include "timing/static_timing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

int64_t effective(int64_t requirement) { return std::max<int64_t>(requirement, 1); }

// The graph of the gates outside the cells: wires by index, and for the
// passes by position in a topological order.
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
    // Each wire's driver among the gates outside the cells, and the number
    // of their inputs that feed it.
    std::vector<uint32_t> degree(count, 0);
    driver_.assign(count, kNone);
    const auto gates = netlist.gates();
    // Whether every gate's inputs come before its output in the order of the
    // wire indices, as in most netlists, but for the cells' wires, which no
    // gate of the graph drives: then the cells' wires and after them the
    // others, each in that order, are a topological order.
    bool ascending = true;
    auto before = [&](int32_t in, int32_t out) {
      const int32_t index = netlist.indexOf(in);
      return index < out || cellOf_[static_cast<size_t>(index)] >= 0;
    };
    for (size_t g = 0; g < gates.size(); ++g) {
      const int32_t outIndex = netlist.indexOf(gates[g].out);
      const auto out = static_cast<size_t>(outIndex);
      if (cellOf_[out] >= 0) continue;
      ++logicGates_;
      driver_[out] = driver_[out] == kNone ? static_cast<int32_t>(g) : kMany;
      degree[out] += gates[g].in2 < 0 || gates[g].in2 == gates[g].in1 ? 1 : 2;
      ascending = ascending && before(gates[g].in1, outIndex) && (gates[g].in2 < 0 || before(gates[g].in2, outIndex));
    }
    order_.reserve(count);
    position_.assign(count, -1);
    edges_.reserve(netlist.fanoutCount());
    const FanoutEntry* const fanout = netlist.fanoutData();
    const uint32_t* const starts = netlist.fanoutStarts();
    if (ascending) {
      for (size_t i = 0; i < count; ++i) {
        if (cellOf_[i] >= 0) order_.push_back(static_cast<int32_t>(i));
      }
      for (size_t i = 0; i < count; ++i) {
        if (cellOf_[i] < 0) order_.push_back(static_cast<int32_t>(i));
      }
      for (size_t p = 0; p < order_.size(); ++p) position_[static_cast<size_t>(order_[p])] = static_cast<int32_t>(p);
      for (const int32_t w : order_) {
        edgeStart_.push_back(static_cast<uint32_t>(edges_.size()));
        for (uint32_t f = starts[w]; f < starts[w + 1]; ++f) {
          const int32_t to = fanout[f].out;
          if (cellOf_[static_cast<size_t>(to)] < 0) edges_.push_back({position_[static_cast<size_t>(to)], fanout[f].delay});
        }
      }
      edgeStart_.push_back(static_cast<uint32_t>(edges_.size()));
      return;
    }
    // Kahn's order, with each wire's edges as it is taken; what it never
    // reaches lies on a cycle or after one.
    for (size_t i = 0; i < count; ++i) {
      if (degree[i] == 0 && netlist.hasIndex(static_cast<int32_t>(i))) order_.push_back(static_cast<int32_t>(i));
    }
    for (size_t next = 0; next < order_.size(); ++next) {
      // The wires a few places ahead in the queue: their fan-out is far
      // apart in memory, so it is fetched while this one is handled.
      if (next + 8 < order_.size()) __builtin_prefetch(fanout + starts[order_[next + 8]]);
      if (next + 16 < order_.size()) __builtin_prefetch(starts + order_[next + 16]);
      const int32_t w = order_[next];
      position_[static_cast<size_t>(w)] = static_cast<int32_t>(next);
      edgeStart_.push_back(static_cast<uint32_t>(edges_.size()));
      for (uint32_t f = starts[w]; f < starts[w + 1]; ++f) {
        const FanoutEntry& entry = fanout[f];
        if (cellOf_[static_cast<size_t>(entry.out)] >= 0) continue;
        edges_.push_back({entry.out, entry.delay});
        if (--degree[static_cast<size_t>(entry.out)] == 0) order_.push_back(entry.out);
      }
    }
    edgeStart_.push_back(static_cast<uint32_t>(edges_.size()));
    // The edges by position; one into a wire after a cycle goes to the
    // spare position at the end, which no pass reads.
    const auto spare = static_cast<int32_t>(order_.size());
    for (Edge& e : edges_) {
      const int32_t to = position_[static_cast<size_t>(e.to)];
      e.to = to < 0 ? spare : to;
    }
  }

  // An edge of the passes: the position of the gate's output, its delay.
  struct Edge {
    int32_t to;
    int32_t delay;
  };

  const Netlist& netlist() const { return n_; }
  size_t size() const { return cellOf_.size(); }
  int32_t cellOf(int32_t index) const { return cellOf_[static_cast<size_t>(index)]; }
  bool cyclic(int32_t index) const { return position_[static_cast<size_t>(index)] < 0; }
  int32_t position(int32_t index) const { return position_[static_cast<size_t>(index)]; }
  const std::vector<int32_t>& order() const { return order_; }
  int64_t logicGates() const { return logicGates_; }
  // The number of positions; arrays of the passes have one more, the spare.
  size_t positions() const { return order_.size(); }
  std::span<const Edge> edges(size_t position) const {
    return {edges_.data() + edgeStart_[position], edges_.data() + edgeStart_[position + 1]};
  }
  // The gates outside the cells that drive wire `index` (indices in
  // Netlist::gates()).
  std::vector<int32_t> drivers(int32_t index) const {
    const int32_t d = driver_[static_cast<size_t>(index)];
    if (d == kNone) return {};
    if (d != kMany) return {d};
    std::vector<int32_t> all;
    const auto gates = n_.gates();
    for (size_t g = 0; g < gates.size(); ++g) {
      if (n_.indexOf(gates[g].out) == index) all.push_back(static_cast<int32_t>(g));
    }
    return all;
  }
  // Calls f(entry) for each gate outside the cells that `index` feeds.
  template <class F>
  void forFanout(int32_t index, F f) const {
    for (const FanoutEntry& entry : n_.fanout(index)) {
      if (cellOf_[static_cast<size_t>(entry.out)] < 0) f(entry);
    }
  }

 private:
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kMany = -2;
  const Netlist& n_;
  std::vector<int32_t> cellOf_;  // the cell whose model drives the wire; -1 for none
  std::vector<int32_t> driver_;  // its one driver outside the cells; kNone, kMany
  std::vector<int32_t> order_;
  std::vector<int32_t> position_;  // in order_; -1 for a wire it lacks
  std::vector<uint32_t> edgeStart_;  // by position
  std::vector<Edge> edges_;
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

// Arrival times from one set of start points, and, when asked for, the
// start point (a wire index) that gives each; kept by position in the
// order of the graph, looked up by wire index.
struct Arrivals {
  const Graph* graph = nullptr;
  std::vector<int64_t> late;
  std::vector<int64_t> early;
  std::vector<int32_t> lateFrom;
  std::vector<int32_t> earlyFrom;
  std::unordered_map<int32_t, std::pair<int64_t, int64_t>> starts;

  bool reached(int32_t index) const {
    if (late.empty() || graph->cyclic(index)) return false;
    return late[static_cast<size_t>(graph->position(index))] != kNoLate;
  }
  // REQUIRES: reached(index) or the wire is not cyclic.
  int64_t lateOf(int32_t index) const { return late[static_cast<size_t>(graph->position(index))]; }
  int64_t earlyOf(int32_t index) const { return early[static_cast<size_t>(graph->position(index))]; }
  int32_t fromOf(int32_t index, bool latest) const {
    return (latest ? lateFrom : earlyFrom)[static_cast<size_t>(graph->position(index))];
  }
};

Arrivals propagate(const Graph& graph, const std::vector<Start>& starts, bool withEarly = true,
                   bool withOrigins = false) {
  Arrivals a;
  a.graph = &graph;
  if (starts.empty()) return a;
  const size_t size = graph.positions();
  a.late.assign(size + 1, kNoLate);
  if (withEarly) a.early.assign(size + 1, kNoEarly);
  if (withOrigins) {
    a.lateFrom.assign(size + 1, -1);
    a.earlyFrom.assign(size + 1, -1);
  }
  for (const Start& s : starts) {
    if (graph.cyclic(s.index)) continue;
    const auto i = static_cast<size_t>(graph.position(s.index));
    if (s.late > a.late[i] || (withOrigins && s.late == a.late[i] && s.index < a.lateFrom[i])) {
      a.late[i] = s.late;
      if (withOrigins) a.lateFrom[i] = s.index;
    }
    if (withEarly && (s.early < a.early[i] || (withOrigins && s.early == a.early[i] && s.index < a.earlyFrom[i]))) {
      a.early[i] = s.early;
      if (withOrigins) a.earlyFrom[i] = s.index;
    }
    auto [entry, added] = a.starts.try_emplace(s.index, s.late, s.early);
    if (!added) entry->second = {std::max(entry->second.first, s.late), std::min(entry->second.second, s.early)};
  }
  int64_t* const late = a.late.data();
  int64_t* const early = withEarly ? a.early.data() : nullptr;
  int32_t* const lateFrom = withOrigins ? a.lateFrom.data() : nullptr;
  int32_t* const earlyFrom = withOrigins ? a.earlyFrom.data() : nullptr;
  for (size_t p = 0; p < size; ++p) {
    const int64_t l = late[p];
    if (l == kNoLate) continue;
    const int64_t e = withEarly ? early[p] : 0;
    for (const Graph::Edge& edge : graph.edges(p)) {
      const auto to = static_cast<size_t>(edge.to);
      if (l + edge.delay > late[to]) {
        late[to] = l + edge.delay;
        if (withOrigins) lateFrom[to] = lateFrom[p];
      } else if (withOrigins && l + edge.delay == late[to] && lateFrom[p] < lateFrom[to]) {
        // Of two start points that give the same time, the lower wire.
        lateFrom[to] = lateFrom[p];
      }
      if (withEarly && e + edge.delay < early[to]) {
        early[to] = e + edge.delay;
        if (withOrigins) earlyFrom[to] = earlyFrom[p];
      } else if (withOrigins && withEarly && e + edge.delay == early[to] && earlyFrom[p] < earlyFrom[to]) {
        earlyFrom[to] = earlyFrom[p];
      }
    }
  }
  return a;
}

// The path to `index` that gives its latest (or earliest) arrival, from
// its start, in the arrivals `a`.
std::vector<TimingStep> traceBack(const Graph& graph, const Arrivals& a, int32_t index, bool latest,
                                  int64_t shift = 0) {
  const Netlist& n = graph.netlist();
  auto timeOf = [&](int32_t i) { return latest ? a.lateOf(i) : a.earlyOf(i); };
  std::vector<TimingStep> steps;
  int32_t w = index;
  for (size_t guard = 0; guard <= graph.size(); ++guard) {
    const int64_t t = timeOf(w);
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
        if (graph.cyclic(i)) continue;
        const int64_t before = timeOf(i);
        if (before != kNoLate && before != kNoEarly && before + gate.delay == t) {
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

// The start wire of a path that gives the arrival at `index`. REQUIRES:
// the arrivals were propagated with their origins.
int32_t startOf(const Graph& graph, const Arrivals& a, int32_t index, bool latest) {
  const int32_t from = a.fromOf(index, latest);
  return from < 0 ? -1 : graph.netlist().numberOf(from);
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

// Runs `tasks` on up to `threads` threads, the caller's among them.
void runAll(const std::vector<std::function<void()>>& tasks, int32_t threads) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
  };
  const size_t helpers =
      tasks.empty() ? 0 : std::min(tasks.size(), static_cast<size_t>(std::max(threads, 1))) - 1;
  std::vector<std::thread> pool;
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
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
    cellTimings_ = library_.prepare(cells_, n_, options_.threads);
    findClocks();
    pinProblems();
    collectStarts();
    // The passes over the whole circuit, each on its own, on the threads.
    std::vector<std::function<void()>> passes;
    passes.push_back([this] { pure_ = propagate(graph_, allStarts_, true, true); });
    launchPasses(passes);
    backwardPasses(passes);
    clocksAsData(passes);
    runAll(passes, options_.threads);
    for (size_t k = 0; k < clockRead_.size(); ++k) {
      if (clockRead_[k]) {
        out_.notes.push_back("logic reads the clock " + wireLabel(static_cast<int32_t>(k)) +
                             ": the paths from it are not timed");
      }
    }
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
      r.timing = cellTimings_[c];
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
    bool anyTimed = false;
    for (const CellReport& r : out_.cells) anyTimed = anyTimed || r.timed;
    anyTimed_ = anyTimed;
  }

  // One pass for each launching edge of each clock: the clock-to-Q of its
  // cells, and a latch's D while open (lateB) in a pass of its own.
  struct Launch {
    int32_t clock;
    int phase;
    Arrivals a;
    Arrivals b;  // latches' transparency; empty `late` when the edge opens none
  };

  void launchPasses(std::vector<std::function<void()>>& passes) {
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
        if (starts.empty()) continue;
        launches_.push_back({static_cast<int32_t>(k), phase, {}, {}});
        launchStarts_.push_back(std::move(starts));
        launchLatchStarts_.push_back(std::move(latchStarts));
      }
    }
    launches_.reserve(launches_.size());
    for (size_t i = 0; i < launches_.size(); ++i) {
      passes.push_back([this, i] { launches_[i].a = propagate(graph_, launchStarts_[i]); });
      if (!launchLatchStarts_[i].empty()) {
        passes.push_back([this, i] { launches_[i].b = propagate(graph_, launchLatchStarts_[i], false); });
      }
    }
  }

  // The pins that a cycle reaches.
  void pinProblems() {
    for (size_t c = 0; c < cells_.size(); ++c) {
      for (int p = 0; p < kTimingPins; ++p) {
        PinPaths& pin = out_.cells[c].pins[p];
        const int32_t i = pin.present ? indexOf(pinWire(c, static_cast<TimingPin>(p))) : -1;
        if (i >= 0 && graph_.cyclic(i)) pin.problem = "a combinational cycle reaches it";
      }
    }
  }

  void pinPaths() {
    for (size_t c = 0; c < cells_.size(); ++c) {
      CellReport& r = out_.cells[c];
      for (int p = 0; p < kTimingPins; ++p) {
        PinPaths& pin = r.pins[p];
        if (!pin.present || !pin.problem.empty()) continue;
        const int32_t i = indexOf(pinWire(c, static_cast<TimingPin>(p)));
        if (i < 0 || !pure_.reached(i)) continue;
        pin.reached = true;
        pin.longest = pure_.lateOf(i);
        pin.shortest = pure_.earlyOf(i);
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
      auto& paths = toPin[w];
      int64_t& longest = paths.first;
      int64_t& shortest = paths.second;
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
          record.lateA = launch.a.lateOf(i);
          record.early = launch.a.earlyOf(i);
          if (launch.b.reached(i)) record.lateB = launch.b.lateOf(i);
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

  // Backwards from the pins of the cells of clock k that capture at
  // `phase`: for each wire, the least of (the latest arrival allowed - the
  // longest path) and the greatest of (the earliest allowed - the shortest
  // path), after the edge; empty when no cell captures there.
  struct Required {
    std::vector<int64_t> latest;
    std::vector<int64_t> earliest;
  };

  void backwardPasses(std::vector<std::function<void()>>& passes) {
    required_.resize(2 * out_.clocks.size());
    for (size_t k = 0; k < out_.clocks.size(); ++k) {
      for (int phase = 0; phase < 2; ++phase) {
        bool any = false;
        for (size_t c = 0; c < cells_.size() && !any; ++c) {
          const CellReport& r = out_.cells[c];
          any = r.timed && r.clock == static_cast<int32_t>(k) && r.capturePhase == phase;
        }
        if (any) passes.push_back([this, k, phase] { required_[2 * k + static_cast<size_t>(phase)] = backward(k, phase); });
      }
    }
  }

  Required backward(size_t k, int phase) const {
    Required r;
    r.latest.assign(graph_.positions() + 1, kNoEarly);
    r.earliest.assign(graph_.positions() + 1, kNoLate);
    std::vector<int64_t>& latest = r.latest;
    std::vector<int64_t>& earliest = r.earliest;
    for (size_t c = 0; c < cells_.size(); ++c) {
      const CellReport& cell = out_.cells[c];
      if (!cell.timed || cell.clock != static_cast<int32_t>(k) || cell.capturePhase != phase) continue;
      for (int p = 0; p < kTimingPins; ++p) {
        if (!cell.pins[p].present || !cell.pins[p].problem.empty()) continue;
        const auto i = static_cast<size_t>(graph_.position(indexOf(pinWire(c, static_cast<TimingPin>(p)))));
        latest[i] = std::min(latest[i], cell.insertion - setupOf(c, static_cast<TimingPin>(p)));
        earliest[i] = std::max(earliest[i], cell.insertion + holdOf(c, static_cast<TimingPin>(p)));
      }
    }
    for (size_t p = graph_.positions(); p-- > 0;) {
      for (const Graph::Edge& edge : graph_.edges(p)) {
        const auto o = static_cast<size_t>(edge.to);
        if (latest[o] == kNoEarly) continue;
        latest[p] = std::min(latest[p], latest[o] - edge.delay);
        earliest[p] = std::max(earliest[p], earliest[o] - edge.delay);
      }
    }
    return r;
  }

  void inputWindows() {
    std::vector<uint8_t> reaches(inputs_.size(), 0);
    for (size_t k = 0; k < out_.clocks.size(); ++k) {
      const ClockReport& clock = out_.clocks[k];
      std::vector<InputWindow> windows(inputs_.size());
      for (int phase = 0; phase < 2; ++phase) {
        const Required& r = required_[2 * k + static_cast<size_t>(phase)];
        if (r.latest.empty()) continue;
        const std::vector<int64_t>& latest = r.latest;
        const std::vector<int64_t>& earliest = r.earliest;
        for (size_t n = 0; n < inputs_.size(); ++n) {
          if (graph_.cyclic(inputs_[n])) continue;
          const auto i = static_cast<size_t>(graph_.position(inputs_[n]));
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

  bool isPowerOn(int32_t index) const {
    return std::binary_search(powerOn_.begin(), powerOn_.end(), index);
  }

  bool isClockRoot(int32_t index) const {
    return std::find(clockRoots_.begin(), clockRoots_.end(), index) != clockRoots_.end();
  }

  // A clock that logic reads besides the cells: its paths are not timed.
  void clocksAsData(std::vector<std::function<void()>>& passes) {
    clockRead_.assign(clockRoots_.size(), 0);
    for (size_t k = 0; k < clockRoots_.size(); ++k) {
      bool read = false;
      graph_.forFanout(clockRoots_[k], [&](const FanoutEntry&) { read = true; });
      if (!read) continue;
      passes.push_back([this, k] {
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
        clockRead_[k] = reaches ? 1 : 0;
      });
    }
  }

  // ---- Outputs ----

  void outputs() {
    const Arrivals& fromStarts = pure_;
    for (const auto& [name, wire] : n_.outputs()) {
      const int32_t i = indexOf(wire);
      if (i < 0) continue;
      OutputReport o;
      o.wire = wire;
      if (graph_.cyclic(i)) {
        o.cyclic = true;
      } else {
        if (fromStarts.reached(i)) {
          o.reached = true;
          o.longest = fromStarts.lateOf(i);
          o.shortest = fromStarts.earlyOf(i);
          o.longestFrom = startOf(graph_, fromStarts, i, true);
          o.shortestFrom = startOf(graph_, fromStarts, i, false);
        }
        for (const Launch& launch : launches_) {
          if (!launch.a.reached(i)) continue;
          o.afterEdges.push_back({launch.clock, launch.phase, launch.a.earlyOf(i), launch.a.lateOf(i)});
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
    const Arrivals& a = pure_;
    std::vector<const OutputReport*> outs;
    for (const OutputReport& o : out_.outputs) {
      if (o.reached) outs.push_back(&o);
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
  std::vector<const CellTiming*> cellTimings_;  // by cell
  Arrivals pure_;
  std::vector<std::vector<Start>> launchStarts_;       // by launch
  std::vector<std::vector<Start>> launchLatchStarts_;  // by launch
  std::vector<Required> required_;  // by clock and capturing edge (2 k + edge)
  std::vector<uint8_t> clockRead_;  // by clock: logic reads it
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
