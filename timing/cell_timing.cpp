// The timing of a storage cell's model, measured by simulating its gates.
//
// Every figure comes from runs of the model alone: a preamble brings it to a
// settled state, then one or two pins change, and the values that Q and Qn
// take (each change, with its time) are compared with those of a reference
// run in which the change in question comes long before or never. Each figure is
// swept over every offset from a first one at which the change ends before
// the other one starts (so that every earlier offset gives the same run,
// shifted) to a last one at which the other change has settled (likewise):
// the sweep covers every offset, and both ends must compare equal.
//
// A pin's change at some time may come, in a circuit, before or after the
// model's own events of that time unit; each change is tried both ways: as a
// stimulus on the pin, which the engine handles first, and through a chain
// of zero-delay buffers, which brings it after them.

#include "timing/cell_timing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <thread>
#include <unordered_map>

#include "engine/gate_change.h"
#include "engine/simulator.h"

namespace {

enum Pin { D_PIN, C_PIN, S_PIN, R_PIN, P_PIN, PIN_COUNT };
constexpr int32_t kQ = PIN_COUNT;  // the local wire of Q; the model's other wires follow

// The longest time a run may take: events beyond it are never handled.
constexpr int64_t kLongestRun = History::MAX_RECORDED_TIME / 2;

// A run that handles more than kBudgetFactor times the events of its
// reference, plus kBudgetFloor, counts as not settling.
constexpr int64_t kBudgetFactor = 8;
constexpr int64_t kBudgetFloor = 1000;
// A time unit of more events than this is left to the engine.
constexpr int64_t kBusyUnit = 4096;

// A change of a pin; `late` brings it after the model's own events of its
// time unit.
struct Change {
  Pin pin;
  int64_t time;
  LogicValue value;
  bool late = false;
};
using Changes = std::vector<Change>;

Changes operator+(Changes a, const Changes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a run stored on Q and Qn, each value with its time (time * 4 + value).
struct RunResult {
  bool settled = false;
  std::vector<int64_t> q;
  std::vector<int64_t> qn;
  int64_t last = -1;  // the time of the last event of the run
  int64_t events = 0;  // the events it handled

  bool sameOutputs(const RunResult& other) const { return q == other.q && qn == other.qn; }
  bool operator==(const RunResult&) const = default;
  // The times, after `from`, of the first and last value stored on Q.
  OutputDelay qAfter(int64_t from) const {
    OutputDelay delay{-1, -1};
    for (const int64_t stored : q) {
      const int64_t time = stored / 4;
      if (time < from) continue;
      if (delay.first < 0) delay.first = static_cast<int32_t>(time - from);
      delay.last = static_cast<int32_t>(time - from);
    }
    return delay;
  }
};

// The model on local wires, ready to run.
class ModelRunner {
 public:
  ModelRunner(int32_t mode, int32_t qn, const std::vector<Gate>& gates, int32_t wireCount)
      : mode_(mode), qn_(qn) {
    for (int32_t w = 0; w < wireCount; ++w) netlist_.ensureWire(w, {});
    for (const Gate& gate : gates) netlist_.addGate(gate);
    // A chain per pin, long enough to outlast the zero-delay steps of the
    // model within a time unit.
    const int32_t length = static_cast<int32_t>(gates.size()) + 2;
    int32_t next = wireCount;
    for (int pin = 0; pin < PIN_COUNT; ++pin) {
      late_[pin] = next;
      int32_t from = next++;
      netlist_.ensureWire(from, {});
      for (int32_t i = 0; i < length; ++i) {
        const int32_t to = i + 1 == length ? pin : next++;
        netlist_.ensureWire(to, {});
        netlist_.addGate({AND, 0, from, from, to});
        from = to;
      }
    }
    netlist_.finish();
  }

  // Runs `changes` up to `end`; a run that handles more than `budget`
  // events by the start of some time unit is stopped, and has not settled.
  // The run takes the engine's own steps (see runAlone), and is made by
  // the engine itself when a time unit grows busy, or `withEngine`.
  RunResult run(Changes changes, int64_t end, int64_t budget = INT64_MAX) const {
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    Stimulus stimulus;
    for (const Change& c : changes) {
      stimulus.push_back({static_cast<int32_t>(c.time), c.value, c.late ? late_[c.pin] : c.pin});
    }
    RunResult result;
    const bool alone = runAlone(stimulus, end, budget, result);
    if (alone && !withEngine) return dropRepeats(std::move(result));
    RunResult engine = runEngine(stimulus, end, budget);
    if (alone && engine != result) ++mismatches;
    return dropRepeats(std::move(engine));
  }

  bool withEngine = false;
  mutable int64_t mismatches = 0;  // runs of runAlone that the engine did otherwise

 private:
  // The engine's event loop on the model (Simulator::run): the events in
  // order of time and, at equal times, of creation, none kept beyond `end`;
  // each event's gates as gateChange says. False when a time unit grows
  // busier than `budget` (a loop of zero-delay gates, which the engine
  // watches its own way): the engine must make the run.
  bool runAlone(const Stimulus& stimulus, int64_t end, int64_t budget, RunResult& result) const {
    struct Event {
      int64_t time;
      int64_t order;
      int32_t wire;
      LogicValue value;
      bool operator>(const Event& other) const {
        return time != other.time ? time > other.time : order > other.order;
      }
    };
    std::vector<Event> queue;
    int64_t order = 0;
    bool late = false;  // an event beyond `end` was made
    auto push = [&](int64_t time, int32_t wire, LogicValue value) {
      if (time > end) {
        late = true;
        return;
      }
      queue.push_back({time, order++, wire, value});
      std::push_heap(queue.begin(), queue.end(), std::greater<>());
    };
    for (const StimulusEvent& event : stimulus) push(event.time, event.wire, event.value);
    std::vector<StoredValue> values(netlist_.indexCount(), stored(UNDEFINED));
    const FanoutEntry* const fanout = netlist_.fanoutData();
    const uint32_t* const starts = netlist_.fanoutStarts();
    const bool early = mode_ != MODE_LATE;
    int64_t unit = -1;
    int64_t unitEvents = 0;
    result = RunResult();
    while (!queue.empty()) {
      std::pop_heap(queue.begin(), queue.end(), std::greater<>());
      const Event event = queue.back();
      queue.pop_back();
      if (event.time != unit) {
        if (result.events > budget) return stoppedAlone(result);
        unit = event.time;
        unitEvents = 0;
      }
      if (++unitEvents > std::min<int64_t>(budget, kBusyUnit)) return false;
      const LogicValue old = loaded(values[static_cast<size_t>(event.wire)]);
      if (early) values[static_cast<size_t>(event.wire)] = stored(event.value);
      for (uint32_t f = starts[event.wire]; f < starts[event.wire + 1]; ++f) {
        const FanoutEntry& gate = fanout[f];
        const GateChange change = early ? gateChange<true>(gate, values.data(), event.wire, old, event.value)
                                        : gateChange<false>(gate, values.data(), event.wire, old, event.value);
        if (change.after != change.before) push(event.time + gate.delay, gate.out, change.after);
      }
      if (!early) values[static_cast<size_t>(event.wire)] = stored(event.value);
      record(result, event.wire, event.value, event.time);
      ++result.events;
    }
    result.settled = !late;
    return true;
  }

  // The values stored on Q and Qn as changes: a value stored on a wire
  // that holds it already changes nothing, and in mode 0 reaches no gate.
  static RunResult dropRepeats(RunResult result) {
    for (std::vector<int64_t>* stores : {&result.q, &result.qn}) {
      LogicValue held = UNDEFINED;
      size_t kept = 0;
      for (const int64_t stored : *stores) {
        if (stored % 4 == held) continue;
        held = static_cast<LogicValue>(stored % 4);
        (*stores)[kept++] = stored;
      }
      stores->resize(kept);
    }
    return result;
  }

  // A run that the budget stopped: it has not settled.
  static bool stoppedAlone(RunResult& result) {
    result.settled = false;
    return true;
  }

  void record(RunResult& result, int32_t wire, LogicValue value, int64_t time) const {
    if (wire == kQ) result.q.push_back(time * 4 + value);
    if (wire == qn_) result.qn.push_back(time * 4 + value);
    result.last = std::max(result.last, time);
  }

  RunResult runEngine(const Stimulus& stimulus, int64_t end, int64_t budget) const {
    struct Listener final : ChangeListener {
      const ModelRunner& runner;
      RunResult& result;
      Listener(const ModelRunner& m, RunResult& r) : runner(m), result(r) {}
      void record(int32_t wire, LogicValue value, int32_t time) override {
        runner.record(result, wire, value, time);
      }
    };
    struct Budget final : RunObserver {
      int64_t most;
      explicit Budget(int64_t m) : most(m) {}
      bool unitStarts(int32_t, int64_t handled) override { return handled <= most; }
      void writeStop(std::ostream&) override {}
      void ends() override {}
    };
    RunResult result;
    Listener listener(*this, result);
    Budget limit(budget);
    Simulator simulator(netlist_, {mode_, static_cast<int32_t>(end), false, &limit});
    simulator.schedule(stimulus);
    std::ostream none(nullptr);
    const bool complete = simulator.run(listener, none, none);
    result.settled = complete && simulator.currentTime() <= end;
    result.events = simulator.handledEvents();
    return result;
  }

 private:
  int32_t mode_;
  int32_t qn_;
  Netlist netlist_;
  std::array<int32_t, PIN_COUNT> late_{};
};

// The bad offsets of a sweep, as the two sides of a window.
struct Window {
  int32_t before = 0;
  int32_t after = 0;
};

// A run that did not settle, or a sweep whose end did not compare equal:
// the analysis stops with its reason.
struct Unsettled {
  std::string what;
  bool retry = true;  // a longer settling time may help
};

class Analysis {
 public:
  Analysis(const ModelRunner& runner, const StorageCell& cell, int64_t unit)
      : r_(runner), cell_(cell), latch_(cell.kind == CellKind::LATCH), u_(unit) {
    const LogicValue after = captureEdgeValue(cell);
    // A flip-flop's clock is active after its edge; a latch is open before it.
    active_ = latch_ ? 1 - after : after;
  }

  CellTiming run() {
    CellTiming t;
    t.known = true;
    if (latch_) {
      latchWindow(t);
      latchOpening(t);
      openPulse(t);
    } else {
      flipFlopWindow(t);
      activePulse(t);
      inactivePulse(t);
    }
    if (cell_.hasSet()) release(S_PIN, t.set);
    if (cell_.hasReset()) release(R_PIN, t.reset);
    t.settle = static_cast<int32_t>(settle_);
    return t;
  }

 private:
  LogicValue inactive() const { return 1 - active_; }
  LogicValue controlActive(Pin pin) const {
    const uint8_t low = pin == S_PIN ? storage::SET_LOW : storage::RESET_LOW;
    return (cell_.flags & low) ? LOW : HIGH;
  }

  // Every pin at time 0: the clock and D as given, the controls inactive
  // but `asserted`, power-on over.
  Changes start(LogicValue clock, LogicValue d, int asserted = -1) const {
    Changes changes = {{C_PIN, 0, clock}, {D_PIN, 0, d}};
    for (const Pin pin : {S_PIN, R_PIN}) {
      const bool present = pin == S_PIN ? cell_.hasSet() : cell_.hasReset();
      if (present) changes.push_back({pin, 0, pin == asserted ? controlActive(pin) : 1 - controlActive(pin)});
    }
    if (cell_.init != 2) changes.push_back({P_PIN, 0, HIGH});
    return changes;
  }

  // Checks that a preamble settles between its changes and before `until`.
  void checkQuiet(const Changes& changes, int64_t until) {
    std::vector<int64_t> times;
    for (const Change& c : changes) times.push_back(c.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (size_t i = 0; i < times.size(); ++i) {
      const int64_t next = i + 1 < times.size() ? times[i + 1] : until;
      Changes prefix;
      for (const Change& c : changes) {
        if (c.time <= times[i]) prefix.push_back(c);
      }
      if (!r_.run(prefix, next - 1).settled) throw Unsettled{"a preamble does not settle"};
    }
  }

  // A reference run: it must settle. Notes how long it took after `from`.
  // Each is run once.
  const RunResult& reference(const Changes& changes, int64_t end, int64_t from) {
    std::vector<int64_t> key = {end};
    for (const Change& c : changes) key.insert(key.end(), {c.pin, c.time, c.value, c.late});
    auto [entry, added] = references_.try_emplace(std::move(key));
    if (added) {
      entry->second = r_.run(changes, end);
      if (!entry->second.settled) throw Unsettled{"the model does not settle after a change"};
    }
    if (from > 0) settle_ = std::max(settle_, entry->second.last - from);
    return entry->second;
  }
  // How long the model takes to settle after the last change of `changes`, at `from`.
  int64_t response(const Changes& changes, int64_t from) {
    return std::max<int64_t>(0, reference(changes, from + 4 * u_, from).last - from);
  }

  // Sweeps the offset k of a change from `low` to `high` around an edge;
  // bad(k, before) tells whether some run at k differs from its reference,
  // where `before` says the change counts as before the edge (always for
  // k < 0, never for k > 0, and each way at k = 0: by its place among the
  // events of the edge's time unit). Both ends must be good.
  template <class Bad>
  Window sweep(int64_t low, int64_t high, Bad bad, const char* what) {
    Window w;
    for (int64_t k = low; k <= high; ++k) {
      for (const bool before : {true, false}) {
        if ((k < 0 && !before) || (k > 0 && before) || !bad(k, before)) continue;
        if (k == low || k == high) throw Unsettled{std::string("no window bounds ") + what, false};
        if (before) w.before = std::max<int32_t>(w.before, static_cast<int32_t>(1 - k));
        if (!before) w.after = std::max<int32_t>(w.after, static_cast<int32_t>(k + 1));
      }
    }
    return w;
  }

  // Whether the change `x` at offset k from the change `edge`, after `pre`,
  // differs from `ref` for some order of the two (at k = 0: those in which
  // x comes before the edge's change, or after it, as `before` says).
  bool windowDiffers(const Changes& pre, Change edge, Change x, const Changes& ref, int64_t end,
                     bool before) {
    const bool same = x.time == edge.time;
    // At the same time, a change listed first is handled first when both
    // are early or both late; an early one comes before a late one.
    const Changes test = same && before ? pre + Changes{x, edge} : pre + Changes{edge, x};
    return differs(test, ref, end, {{edge.pin, edge.time}, {x.pin, x.time}}, [&](unsigned order) {
      const bool edgeLate = (order & 1) != 0;
      const bool xLate = (order & 2) != 0;
      return same && (before ? xLate && !edgeLate : edgeLate && !xLate);
    });
  }

  // The shortest pulse from 1 to `longest` at and above which bad(w) is false.
  template <class Bad>
  int32_t shortest(int64_t longest, Bad bad, const char* what) {
    int64_t shortest = 1;
    for (int64_t w = 1; w <= longest; ++w) {
      if (!bad(w)) continue;
      if (w == longest) throw Unsettled{std::string("no pulse is long enough for ") + what, false};
      shortest = w + 1;
    }
    return static_cast<int32_t>(shortest);
  }

  // Whether `test` differs from `ref` for some order of the changes
  // `ordered` (pin and time): each is tried early and late, in both lists,
  // but for the orders (bit i: the i-th late) that `skip` refuses.
  bool differs(Changes test, Changes ref, int64_t end,
               std::initializer_list<std::pair<Pin, int64_t>> ordered,
               const std::function<bool(unsigned)>& skip = nullptr) {
    const unsigned orders = 1u << ordered.size();
    for (unsigned order = 0; order < orders; ++order) {
      if (skip && skip(order)) continue;
      for (Changes* list : {&test, &ref}) {
        for (Change& c : *list) {
          unsigned bit = 0;
          for (const auto& [pin, time] : ordered) {
            if (c.pin == pin && c.time == time) c.late = ((order >> bit) & 1) != 0;
            ++bit;
          }
        }
      }
      // A run that handles many times the events of its reference is a race
      // that multiplies events: it is stopped, and counts as differing.
      const RunResult& expected = reference(ref, end, 0);
      const RunResult got = r_.run(test, end, kBudgetFactor * expected.events + kBudgetFloor);
      if (!got.settled || !got.sameOutputs(expected)) return true;
    }
    return false;
  }

  // ---- Flip-flops ----

  // Q at q0 after an edge, D at d0 from 3U: the state before each window.
  Changes captured(LogicValue q0, LogicValue d0) const {
    return start(inactive(), q0) +
           Changes{{C_PIN, u_, active_}, {C_PIN, 2 * u_, inactive()}, {D_PIN, 3 * u_, d0}};
  }

  void flipFlopWindow(CellTiming& t) {
    const int64_t base = 4 * u_;
    int64_t toSettleD = 0;
    int64_t toSettleEdge = 0;
    for (const LogicValue q0 : {LOW, HIGH}) {
      for (const LogicValue d0 : {LOW, HIGH}) {
        const Changes pre = captured(q0, d0);
        checkQuiet(pre, base);
        toSettleD = std::max(toSettleD, response(pre + Changes{{D_PIN, base, 1 - d0}}, base));
        toSettleEdge = std::max(toSettleEdge, response(pre + Changes{{C_PIN, base, active_}}, base));
      }
    }
    const int64_t low = -(toSettleD + 1);
    const int64_t high = toSettleEdge + 1;
    const int64_t edge = base - low + 1;
    const int64_t end = edge + high + 4 * u_;
    for (const LogicValue q0 : {LOW, HIGH}) {
      // Clock to Q: the reference with D at the value captured.
      const LogicValue d = 1 - q0;
      const RunResult changed = reference(captured(q0, d) + Changes{{C_PIN, edge, active_}}, end, edge);
      (q0 == LOW ? t.clockToQRise : t.clockToQFall) = changed.qAfter(edge);
    }
    const Window w = sweep(low, high, [&](int64_t k, bool before) {
      for (const LogicValue q0 : {LOW, HIGH}) {
        for (const LogicValue d0 : {LOW, HIGH}) {
          // Before the edge, the reference has the new D long before; after it, never.
          const Changes ref = captured(q0, before ? 1 - d0 : d0) + Changes{{C_PIN, edge, active_}};
          if (windowDiffers(captured(q0, d0), {C_PIN, edge, active_}, {D_PIN, edge + k, 1 - d0}, ref,
                            end, before)) {
            return true;
          }
        }
      }
      return false;
    }, "a change of D");
    t.setup = w.before;
    t.hold = w.after;
  }

  // The clock back to inactive W after the edge.
  void activePulse(CellTiming& t) {
    std::vector<Changes> pres;
    for (const LogicValue q0 : {LOW, HIGH}) {
      for (const LogicValue d : {LOW, HIGH}) pres.push_back(captured(q0, d));
    }
    (active_ == HIGH ? t.minHigh : t.minLow) =
        shortestPulse(pres, C_PIN, active_, 4 * u_, "the clock after its edge");
  }

  // The shortest pulse of `pin` to `on` at `at`, back after W, that acts as
  // a lasting one after each of `pres`; `toQ`, when given, takes the delay
  // from the pulse's start to Q of the first.
  int32_t shortestPulse(const std::vector<Changes>& pres, Pin pin, LogicValue on, int64_t at,
                        const char* what, OutputDelay* toQ = nullptr) {
    int64_t longest = 0;
    for (const Changes& pre : pres) {
      checkQuiet(pre, at);
      const RunResult& lasting = reference(pre + Changes{{pin, at, on}}, at + 4 * u_, at);
      longest = std::max<int64_t>(longest, lasting.last - at);
      if (toQ != nullptr && &pre == &pres.front()) *toQ = lasting.qAfter(at);
    }
    const int64_t end = at + longest + 1 + 4 * u_;
    return shortest(longest + 1, [&](int64_t w) {
      for (const Changes& pre : pres) {
        const Changes test = pre + Changes{{pin, at, on}, {pin, at + w, 1 - on}};
        const Changes ref = pre + Changes{{pin, at, on}};
        if (differs(test, ref, end, {{pin, at}, {pin, at + w}})) return true;
      }
      return false;
    }, what);
  }

  // The clock inactive for W before the edge, after a long active phase.
  void inactivePulse(CellTiming& t) {
    auto pre = [&](LogicValue q0, LogicValue d) {
      return start(inactive(), q0) + Changes{{C_PIN, u_, active_}, {D_PIN, 2 * u_, d}};
    };
    const int64_t base = 3 * u_;
    int64_t longest = 0;
    for (const LogicValue q0 : {LOW, HIGH}) {
      for (const LogicValue d : {LOW, HIGH}) {
        checkQuiet(pre(q0, d), base);
        longest = std::max(longest, response(pre(q0, d) + Changes{{C_PIN, base, inactive()}}, base));
      }
    }
    const int64_t edge = base + longest + 2;
    const int64_t end = edge + 4 * u_;
    const int32_t shortestPulse = shortest(longest + 1, [&](int64_t w) {
      for (const LogicValue q0 : {LOW, HIGH}) {
        for (const LogicValue d : {LOW, HIGH}) {
          const Changes test = pre(q0, d) + Changes{{C_PIN, edge - w, inactive()}, {C_PIN, edge, active_}};
          const Changes ref = pre(q0, d) + Changes{{C_PIN, base, inactive()}, {C_PIN, edge, active_}};
          if (differs(test, ref, end, {{C_PIN, edge - w}, {C_PIN, edge}})) return true;
        }
      }
      return false;
    }, "the clock before its edge");
    (active_ == HIGH ? t.minLow : t.minHigh) = shortestPulse;
  }

  // ---- Latches ----

  void latchWindow(CellTiming& t) {
    const int64_t base = 2 * u_;
    int64_t toSettleD = 0;
    int64_t toSettleClose = 0;
    for (const LogicValue d0 : {LOW, HIGH}) {
      const Changes pre = start(active_, d0);
      checkQuiet(pre, base);
      const RunResult follow = reference(pre + Changes{{D_PIN, base, 1 - d0}}, base + 4 * u_, base);
      toSettleD = std::max<int64_t>(toSettleD, follow.last - base);
      (d0 == LOW ? t.dToQRise : t.dToQFall) = follow.qAfter(base);
      toSettleClose = std::max(toSettleClose, response(pre + Changes{{C_PIN, base, inactive()}}, base));
    }
    const int64_t low = -(toSettleD + 1);
    const int64_t high = toSettleClose + 1;
    const int64_t edge = base - low + 1;
    const int64_t end = edge + high + 4 * u_;
    const Window w = sweep(low, high, [&](int64_t k, bool before) {
      for (const LogicValue d0 : {LOW, HIGH}) {
        const Changes pre = start(active_, d0);
        // Before the edge, the reference stays open; after it, D stays.
        const Changes ref = before ? pre + Changes{{D_PIN, edge + k, 1 - d0}}
                                   : pre + Changes{{C_PIN, edge, inactive()}};
        if (windowDiffers(pre, {C_PIN, edge, inactive()}, {D_PIN, edge + k, 1 - d0}, ref, end,
                          before)) {
          return true;
        }
      }
      return false;
    }, "a change of D");
    t.setup = w.before;
    t.hold = w.after;
  }

  // Closed holding q0, D at d from 2U: the state before the latch opens.
  Changes closed(LogicValue q0, LogicValue d) const {
    return start(active_, q0) + Changes{{C_PIN, u_, inactive()}, {D_PIN, 2 * u_, d}};
  }

  void latchOpening(CellTiming& t) {
    const int64_t base = 3 * u_;
    for (const LogicValue q0 : {LOW, HIGH}) {
      checkQuiet(closed(q0, 1 - q0), base);
      const RunResult opened =
          reference(closed(q0, 1 - q0) + Changes{{C_PIN, base, active_}}, base + 4 * u_, base);
      (q0 == LOW ? t.clockToQRise : t.clockToQFall) = opened.qAfter(base);
    }
  }

  void openPulse(CellTiming& t) {
    std::vector<Changes> pres;
    for (const LogicValue q0 : {LOW, HIGH}) {
      for (const LogicValue d : {LOW, HIGH}) pres.push_back(closed(q0, d));
    }
    (active_ == HIGH ? t.minHigh : t.minLow) =
        shortestPulse(pres, C_PIN, active_, 3 * u_, "the latch's opening");
  }

  // ---- Asynchronous set and reset ----

  void release(Pin pin, ReleaseTiming& timing) {
    timing.present = true;
    const LogicValue on = controlActive(pin);
    const LogicValue off = 1 - on;
    // Recovery and removal: asserted from the start, released around the
    // edge (a flip-flop's clock inactive before it, a latch open).
    const LogicValue clockBefore = latch_ ? active_ : inactive();
    const LogicValue clockAfter = 1 - clockBefore;
    const int64_t base = u_;
    int64_t toSettleRelease = 0;
    int64_t toSettleEdge = 0;
    for (const LogicValue d : {LOW, HIGH}) {
      const Changes pre = start(clockBefore, d, pin);
      checkQuiet(pre, base);
      toSettleRelease = std::max(toSettleRelease, response(pre + Changes{{pin, base, off}}, base));
      toSettleEdge = std::max(toSettleEdge, response(pre + Changes{{C_PIN, base, clockAfter}}, base));
    }
    const int64_t low = -(toSettleRelease + 1);
    const int64_t high = toSettleEdge + 1;
    const int64_t edge = base - low + 1;
    const int64_t end = edge + high + 4 * u_;
    const Window w = sweep(low, high, [&](int64_t k, bool before) {
      for (const LogicValue d : {LOW, HIGH}) {
        const Changes pre = start(clockBefore, d, pin);
        // Before the edge, the reference of a flip-flop is released long
        // before (which Q does not show), that of a latch at the same time
        // but stays open; after the edge, neither is ever released.
        const Changes released = latch_ ? pre + Changes{{pin, edge + k, off}}
                                        : pre + Changes{{pin, base, off}, {C_PIN, edge, clockAfter}};
        const Changes ref = before ? released : pre + Changes{{C_PIN, edge, clockAfter}};
        if (windowDiffers(pre, {C_PIN, edge, clockAfter}, {pin, edge + k, off}, ref, end, before)) {
          return true;
        }
      }
      return false;
    }, "the release of a set or reset");
    timing.recovery = w.before;
    timing.removal = w.after;

    // The shortest assertion, from Q at the other value, the clock idle.
    const LogicValue forced = pin == S_PIN ? HIGH : LOW;
    const Changes pre = latch_ ? start(active_, 1 - forced) + Changes{{C_PIN, u_, inactive()}}
                               : captured(1 - forced, 1 - forced);
    timing.minPulse = shortestPulse({pre}, pin, on, 4 * u_, "a set or reset", &timing.toQ);
  }

  const ModelRunner& r_;
  const StorageCell& cell_;
  bool latch_;
  int64_t u_;  // a time long enough for any one change to settle
  LogicValue active_ = HIGH;
  int64_t settle_ = 0;
  std::map<std::vector<int64_t>, RunResult> references_;
};

}  // namespace

LogicValue captureEdgeValue(const StorageCell& cell) {
  const LogicValue after = cell.activeLow() ? LOW : HIGH;
  // A latch open while high captures when its enable falls.
  return cell.kind == CellKind::LATCH ? 1 - after : after;
}

CellTimingLibrary::CellTimingLibrary(int32_t mode) : mode_(mode == MODE_LATE ? MODE_LATE : MODE_EARLY) {}
CellTimingLibrary::~CellTimingLibrary() = default;

// The model of a cell on local wires: the pins, then the cell's own wires
// (Q first); any other wire a gate reads is the power-on input's inverter.
struct CellTimingLibrary::Model {
  std::vector<int32_t> key;
  std::vector<Gate> gates;
  bool formed = true;  // its pins and gates form the model
  int64_t delays = 0;
  int32_t wireCount = 0;
  int32_t qn = 0;
};

CellTimingLibrary::Model CellTimingLibrary::modelOf(const StorageCell& cell, const Netlist& netlist) const {
  Model model;
  // Circuit wire to local wire: a few dozen at most, looked up in turn.
  std::vector<std::pair<int32_t, int32_t>> local;
  local.reserve(cell.wires.size() + PIN_COUNT);
  auto find = [&](int32_t wire) {
    for (auto it = local.begin(); it != local.end(); ++it) {
      if (it->first == wire) return it;
    }
    return local.end();
  };
  bool shared = false;
  auto add = [&](int32_t wire, int32_t to) {
    if (find(wire) != local.end()) {
      shared = true;
    } else {
      local.emplace_back(wire, to);
    }
  };
  auto pin = [&](int32_t wire, Pin p) {
    if (wire >= 0) add(wire, p);
  };
  pin(cell.d, D_PIN);
  pin(cell.clock, C_PIN);
  pin(cell.set, S_PIN);
  pin(cell.reset, R_PIN);
  for (size_t i = 0; i < cell.wires.size(); ++i) add(cell.wires[i], kQ + static_cast<int32_t>(i));
  std::vector<uint32_t> order(cell.gates);
  std::sort(order.begin(), order.end());  // the circuit's order, which the fan-out follows
  model.key = {mode_, static_cast<int32_t>(cell.kind), cell.flags, cell.init};
  model.key.reserve(4 + 5 * order.size());
  model.gates.reserve(order.size());
  bool powerOn = false;
  for (const uint32_t g : order) {
    Gate gate = netlist.gates()[g];
    for (int32_t* wire : {&gate.in1, &gate.in2, &gate.out}) {
      if (*wire < 0) continue;
      const auto found = find(*wire);
      if (found != local.end()) {
        *wire = found->second;
      } else if (!powerOn && wire != &gate.out) {
        local.emplace_back(*wire, P_PIN);
        powerOn = true;
        *wire = P_PIN;
      } else {
        shared = true;
      }
    }
    model.gates.push_back(gate);
    model.delays += gate.delay;
    model.key.insert(model.key.end(), {gate.type, gate.delay, gate.in1, gate.in2, gate.out});
  }
  model.formed = !cell.gates.empty() && !shared;
  model.wireCount = kQ + static_cast<int32_t>(cell.wires.size());
  model.qn = kQ + static_cast<int32_t>(std::find(cell.wires.begin(), cell.wires.end(), cell.qn) - cell.wires.begin());
  return model;
}

CellTiming CellTimingLibrary::timeModel(const Model& model, const StorageCell& cell, int64_t& mismatches) const {
  CellTiming timing;
  if (!model.formed) {
    timing.problem = "its pins and gates do not form the model";
    return timing;
  }
  ModelRunner runner(mode_, model.qn, model.gates, model.wireCount);
  runner.withEngine = checkWithEngine_;
  struct Count {
    const ModelRunner& runner;
    int64_t& total;
    ~Count() { total += runner.mismatches; }
  } count{runner, mismatches};
  // A time in which one change settles: grown while a preamble does not.
  int64_t unit = 2 * (model.delays + 1);
  for (int attempt = 0;; ++attempt) {
    if (40 * unit > kLongestRun) {
      timing.problem = "its delays are too long to time";
      return timing;
    }
    try {
      return Analysis(runner, cell, unit).run();
    } catch (const Unsettled& unsettled) {
      if (attempt == 2 || !unsettled.retry) {
        timing = CellTiming();
        timing.problem = unsettled.what;
        return timing;
      }
      unit *= 4;
    }
  }
}

const CellTiming& CellTimingLibrary::timing(const StorageCell& cell, const Netlist& netlist) {
  Model model = modelOf(cell, netlist);
  auto [entry, added] = timings_.try_emplace(std::move(model.key));
  if (!added) return *entry->second;
  entry->second = std::make_unique<CellTiming>(timeModel(model, cell, engineMismatches_));
  return *entry->second;
}

std::vector<const CellTiming*> CellTimingLibrary::prepare(const std::vector<StorageCell>& cells,
                                                          const Netlist& netlist, int32_t threads) {
  // The distinct models not timed yet, each with a cell of it; each cell's
  // model by its key.
  std::vector<Model> models;
  std::vector<const StorageCell*> examples;
  std::map<std::vector<int32_t>, size_t> seen;  // key to an index in `models`
  std::vector<const CellTiming*> result(cells.size(), nullptr);
  std::vector<size_t> modelOfCell(cells.size(), SIZE_MAX);
  for (size_t c = 0; c < cells.size(); ++c) {
    Model model = modelOf(cells[c], netlist);
    const auto known = timings_.find(model.key);
    if (known != timings_.end()) {
      result[c] = known->second.get();
      continue;
    }
    const auto [entry, added] = seen.try_emplace(model.key, models.size());
    modelOfCell[c] = entry->second;
    if (!added) continue;
    models.push_back(std::move(model));
    examples.push_back(&cells[c]);
  }
  std::vector<CellTiming> timed(models.size());
  std::vector<int64_t> mismatches(models.size(), 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < models.size(); i = next++) {
      timed[i] = timeModel(models[i], *examples[i], mismatches[i]);
    }
  };
  const size_t helpers = std::min<size_t>(models.size(), static_cast<size_t>(std::max(threads, 1))) - (models.empty() ? 0 : 1);
  std::vector<std::thread> pool;
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  std::vector<const CellTiming*> added(models.size());
  for (size_t i = 0; i < models.size(); ++i) {
    auto entry = timings_.emplace(std::move(models[i].key), std::make_unique<CellTiming>(std::move(timed[i])));
    added[i] = entry.first->second.get();
    engineMismatches_ += mismatches[i];
  }
  for (size_t c = 0; c < cells.size(); ++c) {
    if (result[c] == nullptr) result[c] = added[modelOfCell[c]];
  }
  return result;
}
