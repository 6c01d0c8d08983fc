// make_cases DIR COUNT SEED
//
// Writes COUNT test cases for gatesim into DIR/000000, DIR/000001, ...: each
// folder holds t.txt (the circuit description), t_v.txt (the stimulus) and
// args (the command-line arguments, one per line). The cases are meant to be
// run by two builds of gatesim whose outputs are then compared, so they aim
// at variety rather than at checkable answers: random logic with glitches,
// latches, zero-delay rings, oscillators, feedback loops whose events double,
// odd but legal circuit structures, and now and then a reader edge case.
//
// The same SEED always gives the same cases, and case N does not depend on
// COUNT. Only std::mt19937, whose output the C++ standard fixes, is used as a
// source of randomness; everything derived from it is plain arithmetic here.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}

  // A number in [0, n); n > 0.
  uint32_t below(uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(engine_()) * n) >> 32);
  }
  // A number in [lo, hi].
  int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1))); }
  bool percent(uint32_t p) { return below(100) < p; }

  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(static_cast<uint32_t>(items.size()))];
  }

  template <class T>
  void shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[below(static_cast<uint32_t>(i))]);
    }
  }

 private:
  std::mt19937 engine_;
};

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

const std::vector<std::string> kTwoInputGates = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR"};

// A statement of the circuit description, with wires as indices into the
// design's wire list; numbers are given to them when the file is written.
struct Statement {
  std::string keyword;
  std::string name;        // CIRCUIT, INPUT and OUTPUT
  int delay = 0;           // gates
  std::vector<int> wires;  // INPUT/OUTPUT: one; gates: inputs, then output
};

struct Port {
  std::string name;
  int wire = 0;
  int initial = -1;  // a value the stimulus should give it at time 0, or -1
  bool scripted = false;  // its records come from the family, not at random
};

struct Record {
  std::string name;
  int time = 0;
  std::string value;
};

struct Design {
  int wireCount = 0;
  std::vector<Statement> statements;
  std::vector<Port> inputs;
  std::vector<Port> outputs;
  std::vector<Record> scripted;  // records the family wants, in this order

  int newWire() { return wireCount++; }

  int addInput(const std::string& name, int initial = -1) {
    const int wire = newWire();
    inputs.push_back({name, wire, initial, false});
    statements.push_back({"INPUT", name, 0, {wire}});
    return wire;
  }

  void addOutput(const std::string& name, int wire) {
    outputs.push_back({name, wire, -1, false});
    statements.push_back({"OUTPUT", name, 0, {wire}});
  }

  void gateTo(const std::string& keyword, int delay, int a, int b, int out) {
    Statement s{keyword, "", delay, {a}};
    if (b >= 0) s.wires.push_back(b);
    s.wires.push_back(out);
    statements.push_back(std::move(s));
  }

  int gate(const std::string& keyword, int delay, int a, int b) {
    const int out = newWire();
    gateTo(keyword, delay, a, b, out);
    return out;
  }

  bool nameUsed(const std::string& name) const {
    for (const Port& p : inputs) if (p.name == name) return true;
    for (const Port& p : outputs) if (p.name == name) return true;
    return false;
  }
};

std::string notKeyword(Rng& r) { return r.percent(25) ? "INVERTER" : "NOT"; }

// Names for ports: a style per case, unique within the case.
class Namer {
 public:
  explicit Namer(Rng& r) : r_(r), style_(static_cast<int>(r.below(4))) {}

  std::string input(const Design& d) { return fresh(d, true); }
  std::string output(const Design& d) { return fresh(d, false); }

 private:
  std::string fresh(const Design& d, bool isInput) {
    for (;;) {
      std::string name = make(isInput);
      if (!d.nameUsed(name)) return name;
    }
  }

  std::string make(bool isInput) {
    const int n = isInput ? inputs_++ : outputs_++;
    switch (style_) {
      case 0: {
        if (isInput) {
          std::string name(1, static_cast<char>('A' + n % 26));
          if (n >= 26) name += std::to_string(n / 26);
          return name;
        }
        return "Y" + std::to_string(n);
      }
      case 1: return (isInput ? "in" : "out") + std::to_string(n);
      case 2: return (isInput ? "x" : "z") + std::to_string(n) + (n % 3 == 0 ? "_n" : "");
      default: {
        static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const char kRest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
        std::string name(1, kFirst[r_.below(sizeof kFirst - 1)]);
        const int length = r_.percent(10) ? r_.range(8, 24) : r_.range(0, 6);
        for (int i = 0; i < length; ++i) name += kRest[r_.below(sizeof kRest - 1)];
        return name;
      }
    }
  }

  Rng& r_;
  int style_;
  int inputs_ = 0;
  int outputs_ = 0;
};

int gateCount(Rng& r) {
  const uint32_t roll = r.below(100);
  if (roll < 4) return r.range(100, 400);
  if (roll < 50) return r.range(1, 12);
  if (roll < 85) return r.range(13, 40);
  return r.range(41, 60);
}

int pickDelay(Rng& r, int zeroPercent) {
  return r.percent(static_cast<uint32_t>(zeroPercent)) ? 0 : r.range(1, 5);
}

// A wire from `pool`, most often one of the latest, so that wires fan out
// and paths of different lengths meet again.
int pickFrom(Rng& r, const std::vector<int>& pool) {
  if (pool.size() > 6 && r.percent(55)) {
    return pool[pool.size() - 1 - r.below(6)];
  }
  return r.pick(pool);
}

// Appends `count` random gates reading from `pool` and adds their outputs to
// it. With `feedbackPercent` an input is taken from a gate placed later (or
// the gate itself), which makes loops.
void randomLogic(Design& d, Rng& r, std::vector<int>& pool, int count, int feedbackPercent,
                 int zeroPercent) {
  std::vector<int> outs;
  for (int i = 0; i < count; ++i) outs.push_back(d.newWire());
  for (int i = 0; i < count; ++i) {
    auto source = [&]() {
      if (feedbackPercent > 0 && r.percent(static_cast<uint32_t>(feedbackPercent))) {
        return outs[static_cast<size_t>(r.range(i, count - 1))];
      }
      return pickFrom(r, pool);
    };
    const int delay = pickDelay(r, zeroPercent);
    if (r.percent(18)) {
      const std::string keyword = notKeyword(r);
      d.gateTo(keyword, delay, source(), -1, outs[static_cast<size_t>(i)]);
    } else {
      const int a = source();
      const int b = r.percent(5) ? a : source();
      d.gateTo(r.pick(kTwoInputGates), delay, a, b, outs[static_cast<size_t>(i)]);
    }
    pool.push_back(outs[static_cast<size_t>(i)]);
  }
}

// Names some of the wires in `candidates` as outputs, the last one always.
void nameOutputs(Design& d, Rng& r, Namer& namer, const std::vector<int>& candidates,
                 int most) {
  if (candidates.empty()) return;
  if (r.percent(10) && candidates.size() <= 80) {
    for (int w : candidates) d.addOutput(namer.output(d), w);
    return;
  }
  const int count = r.range(1, most);
  std::vector<int> chosen = {candidates.back()};
  for (int i = 1; i < count; ++i) chosen.push_back(r.pick(candidates));
  for (int w : chosen) d.addOutput(namer.output(d), w);
}

std::vector<int> addInputs(Design& d, Rng& r, Namer& namer, int count) {
  std::vector<int> wires;
  for (int i = 0; i < count; ++i) {
    const std::string name = namer.input(d);
    wires.push_back(d.addInput(name, r.percent(70) ? static_cast<int>(r.below(2)) : -1));
  }
  return wires;
}

int inputCountFor(Rng& r, int gates) {
  return gates > 60 ? r.range(2, 20) : r.range(1, gates < 4 ? 3 : 8);
}

// ---- families ----------------------------------------------------------

void familyAcyclic(Design& d, Rng& r, Namer& namer) {
  const int gates = gateCount(r);
  std::vector<int> pool = addInputs(d, r, namer, inputCountFor(r, gates));
  const size_t first = pool.size();
  randomLogic(d, r, pool, gates, 0, r.range(20, 75));
  nameOutputs(d, r, namer, std::vector<int>(pool.begin() + static_cast<long>(first), pool.end()),
              6);
}

void familySequential(Design& d, Rng& r, Namer& namer) {
  const int gates = gateCount(r);
  std::vector<int> pool = addInputs(d, r, namer, inputCountFor(r, gates));
  const size_t first = pool.size();
  const int feedbackPercent = r.range(4, 25);
  randomLogic(d, r, pool, gates, feedbackPercent, r.range(10, 60));
  nameOutputs(d, r, namer, std::vector<int>(pool.begin() + static_cast<long>(first), pool.end()),
              6);
}

// Records that give the input `name` each (time, value) of `events`.
void script(Design& d, const std::string& name, const std::vector<std::pair<int, int>>& events) {
  for (const auto& [time, value] : events) d.scripted.push_back({name, time, std::to_string(value)});
}

void markScripted(Design& d, const std::string& name) {
  for (Port& p : d.inputs) if (p.name == name) p.scripted = true;
}

// Cross-coupled NAND or NOR pairs, driven by pulses on set and reset, now and
// then released together so that a latch without delay races.
void familyLatch(Design& d, Rng& r, Namer& namer) {
  const int latches = r.range(1, 3);
  std::vector<int> pool;
  for (int k = 0; k < latches; ++k) {
    const bool nand = r.percent(50);
    const int active = nand ? 0 : 1;
    const std::string type = nand ? "NAND" : "NOR";
    const std::string setName = namer.input(d);
    const int set = d.addInput(setName);
    const std::string resetName = namer.input(d);
    const int reset = d.addInput(resetName);
    markScripted(d, setName);
    markScripted(d, resetName);
    // No delays in 40 % of the latches, equal ones in 20 %, any in the rest.
    const uint32_t style = r.below(10);
    int d1 = 0;
    int d2 = 0;
    if (style >= 6) {
      d1 = r.range(0, 5);
      d2 = r.range(0, 5);
    } else if (style >= 4) {
      d1 = d2 = r.range(1, 4);
    }
    const int q = d.newWire();
    const int qn = d.newWire();
    d.gateTo(type, d1, set, qn, q);
    d.gateTo(type, d2, reset, q, qn);
    d.addOutput(namer.output(d), q);
    if (r.percent(70)) d.addOutput(namer.output(d), qn);
    pool.push_back(set);
    pool.push_back(reset);
    pool.push_back(q);
    pool.push_back(qn);

    // The stimulus: both active, one active or none at time 0, then pulses.
    std::vector<std::pair<int, int>> s;
    std::vector<std::pair<int, int>> rs;
    const uint32_t start = r.below(3);
    s.push_back({0, start == 0 || start == 1 ? active : 1 - active});
    rs.push_back({0, start == 0 || start == 2 ? active : 1 - active});
    int t = r.range(1, 8);
    while (t < 58) {
      const uint32_t what = r.below(10);
      const int width = r.range(1, 6);
      if (what < 4) {  // release both at once
        s.push_back({t, active});
        rs.push_back({t, active});
        s.push_back({t + width, 1 - active});
        rs.push_back({t + width, 1 - active});
      } else if (what < 7) {
        s.push_back({t, active});
        s.push_back({t + width, 1 - active});
      } else {
        rs.push_back({t, active});
        rs.push_back({t + width, 1 - active});
      }
      t += width + r.range(1, 12);
    }
    script(d, setName, s);
    script(d, resetName, rs);
  }
  if (r.percent(50)) {
    const size_t first = pool.size();
    randomLogic(d, r, pool, r.range(1, 10), 0, 50);
    nameOutputs(d, r, namer, std::vector<int>(pool.begin() + static_cast<long>(first), pool.end()),
                2);
  }
}

// A ring through one gate that an enable input controls and a chain of
// inverters (now and then a buffer made of a gate with both inputs on one
// wire; with no chain at all, the gate feeds itself). `delay` gives each
// gate's delay. Returns the ring's wires.
template <class DelayFn>
std::vector<int> ring(Design& d, Rng& r, Namer& namer, DelayFn delay, bool oddMostly) {
  static const std::vector<std::string> kGating = {"NAND", "NOR", "AND", "OR"};
  const std::string gating = r.pick(kGating);
  const bool inverting = gating == "NAND" || gating == "NOR";
  const int controlling = gating == "NAND" || gating == "AND" ? 0 : 1;
  const std::string enableName = namer.input(d);
  const int enable = d.addInput(enableName);
  markScripted(d, enableName);

  const int length = r.percent(10) ? r.range(8, 20) : r.range(0, 6);
  bool invert = inverting;
  std::vector<int> wires;
  const int head = d.newWire();
  int last = head;
  for (int i = 0; i < length; ++i) {
    const bool buffer = r.percent(15);
    const bool closing = i == length - 1;
    int next = d.newWire();
    if (closing) {
      // Choose the last element so that the ring inverts (it oscillates) or
      // does not (it holds its value).
      const bool wantOdd = oddMostly ? r.percent(85) : r.percent(30);
      const bool needInverter = wantOdd != invert;
      if (needInverter) {
        const std::string keyword = notKeyword(r);
        d.gateTo(keyword, delay(), last, -1, next);
        invert = !invert;
      } else {
        const std::string keyword = r.percent(50) ? "AND" : "OR";
        d.gateTo(keyword, delay(), last, last, next);
      }
    } else if (buffer) {
      const std::string keyword = r.percent(50) ? "AND" : "OR";
      d.gateTo(keyword, delay(), last, last, next);
    } else {
      const std::string keyword = notKeyword(r);
      d.gateTo(keyword, delay(), last, -1, next);
      invert = !invert;
    }
    wires.push_back(next);
    last = next;
  }
  d.gateTo(gating, delay(), enable, last, head);
  wires.push_back(head);

  // Enable: held at its controlling value first, then released and perhaps
  // taken back and released again.
  std::vector<std::pair<int, int>> events;
  if (r.percent(85)) events.push_back({0, controlling});
  int t = r.range(1, 30);
  events.push_back({t, 1 - controlling});
  if (r.percent(40)) {
    t += r.range(1, 15);
    events.push_back({t, controlling});
    if (r.percent(60)) events.push_back({t + r.range(1, 10), 1 - controlling});
  }
  script(d, enableName, events);
  return wires;
}

// Random logic reading from `pool`, with up to `mostInputs` new inputs.
void surround(Design& d, Rng& r, Namer& namer, std::vector<int> pool, int most, int mostInputs) {
  const size_t first = pool.size();
  const int extra = r.range(0, most);
  if (extra > 0) {
    std::vector<int> inputs = addInputs(d, r, namer, r.range(0, mostInputs));
    pool.insert(pool.end(), inputs.begin(), inputs.end());
    randomLogic(d, r, pool, extra, 0, 50);
    nameOutputs(d, r, namer,
                std::vector<int>(pool.begin() + static_cast<long>(first), pool.end()), 2);
  }
}

void familyZeroRing(Design& d, Rng& r, Namer& namer) {
  const int rings = r.percent(75) ? 1 : 2;
  std::vector<int> pool;
  for (int k = 0; k < rings; ++k) {
    std::vector<int> wires = ring(d, r, namer, [] { return 0; }, true);
    nameOutputs(d, r, namer, wires, 2);
    pool.insert(pool.end(), wires.begin(), wires.end());
  }
  surround(d, r, namer, pool, 12, 3);
}

void familyDelayRing(Design& d, Rng& r, Namer& namer) {
  const int rings = r.percent(75) ? 1 : 2;
  std::vector<int> pool;
  for (int k = 0; k < rings; ++k) {
    const int zeroPercent = r.range(0, 60);
    std::vector<int> wires = ring(
        d, r, namer, [&r, zeroPercent] { return pickDelay(r, zeroPercent); }, r.percent(70));
    // A ring with only zero delays belongs to the other family; give it one.
    bool anyDelay = false;
    for (size_t i = d.statements.size() - wires.size(); i < d.statements.size(); ++i) {
      anyDelay |= d.statements[i].delay != 0;
    }
    if (!anyDelay) d.statements.back().delay = r.range(1, 5);
    nameOutputs(d, r, namer, wires, 3);
    pool.insert(pool.end(), wires.begin(), wires.end());
  }
  surround(d, r, namer, pool, 20, 3);
}

// The value of a gate for low (0) and high (1) inputs.
int logic(const std::string& keyword, int a, int b) {
  if (keyword == "AND") return a & b;
  if (keyword == "OR") return a | b;
  if (keyword == "XOR") return a ^ b;
  if (keyword == "NAND") return 1 - (a & b);
  if (keyword == "NOR") return 1 - (a | b);
  if (keyword == "XNOR") return 1 - (a ^ b);
  return 1 - a;
}

// A loop through a gate with an enable input that splits into two paths of
// different delay and meets again at an XOR or XNOR: once it runs, every
// event around the loop comes back as two.
void familyDoubleLoop(Design& d, Rng& r, Namer& namer) {
  static const std::vector<std::string> kGating = {"NAND", "NOR", "AND", "OR"};
  const std::string gating = r.pick(kGating);
  const int controlling = gating == "NAND" || gating == "AND" ? 0 : 1;
  const std::string enableName = namer.input(d);
  const int enable = d.addInput(enableName);
  markScripted(d, enableName);
  // Short laps, so that the doubling outgrows the run's event budget well
  // before time 60.
  auto smallDelay = [&r] { return r.percent(70) ? 0 : 1; };

  const int head = d.newWire();
  const size_t loopStart = d.statements.size();
  auto path = [&](int length) {
    int last = head;
    for (int i = 0; i < length; ++i) {
      const uint32_t kind = r.below(10);
      if (kind < 6) {
        const std::string keyword = notKeyword(r);
        last = d.gate(keyword, smallDelay(), last, -1);
      } else if (kind < 8) {
        const std::string keyword = r.percent(50) ? "AND" : "OR";
        last = d.gate(keyword, smallDelay(), last, last);
      } else {
        // Passes the value while the enable is released.
        last = d.gate(controlling == 0 ? "AND" : "OR", smallDelay(), enable, last);
        if (controlling == 1) last = d.gate("XOR", 0, last, enable);
      }
    }
    return last;
  };
  const int first = path(r.range(0, 2));
  const int second = path(r.range(1, 4));
  // Most of the time make the second path the slower one, so that the two
  // copies of an event come back at different times.
  if (r.percent(90)) d.statements.back().delay += 1;
  const std::string mergeKeyword = r.percent(50) ? "XOR" : "XNOR";
  const int merged = d.gate(mergeKeyword, r.percent(80) ? 0 : 1, first, second);
  const size_t mergeStatement = d.statements.size() - 1;
  int back = merged;
  if (r.percent(30)) {
    const std::string keyword = notKeyword(r);
    back = d.gate(keyword, smallDelay(), back, -1);
  }

  // The loop only starts when releasing the enable changes the gate's
  // output: work out the values it settles to while the enable holds it, and
  // most of the time choose the merging gate so that it does.
  std::vector<int> value(static_cast<size_t>(d.wireCount), 0);
  value[static_cast<size_t>(enable)] = controlling;
  const int held = logic(gating, controlling, controlling);
  value[static_cast<size_t>(head)] = held;
  for (size_t i = loopStart; i < d.statements.size(); ++i) {
    const Statement& s = d.statements[i];
    const int a = value[static_cast<size_t>(s.wires[0])];
    const int b = s.wires.size() == 3 ? value[static_cast<size_t>(s.wires[1])] : 0;
    value[static_cast<size_t>(s.wires.back())] = logic(s.keyword, a, b);
  }
  if (logic(gating, 1 - controlling, value[static_cast<size_t>(back)]) == held && r.percent(85)) {
    std::string& keyword = d.statements[mergeStatement].keyword;
    keyword = keyword == "XOR" ? "XNOR" : "XOR";
  }
  d.gateTo(gating, r.percent(85) ? 1 : 2, enable, back, head);

  std::vector<std::pair<int, int>> events;
  events.push_back({0, controlling});
  int t = r.range(1, 15);
  events.push_back({t, 1 - controlling});
  if (r.percent(30)) {
    t += r.range(1, 10);
    events.push_back({t, controlling});
    events.push_back({t + r.range(1, 5), 1 - controlling});
  }
  script(d, enableName, events);

  std::vector<int> loop = {head, first, second, merged};
  if (back != merged) loop.push_back(back);
  nameOutputs(d, r, namer, loop, 3);
  surround(d, r, namer, loop, 8, 0);
}

// Odd but legal structures added to a design: gates reading one wire twice,
// gates that feed themselves, an input or output driven by gates, names given
// twice.
void addStructuralQuirks(Design& d, Rng& r, Namer& namer) {
  if (d.wireCount == 0) return;
  auto anyWire = [&] { return static_cast<int>(r.below(static_cast<uint32_t>(d.wireCount))); };
  // A random two-input gate driving `out` (the choices drawn in a fixed order).
  auto gateDriving = [&](int out, int in2) {
    const std::string keyword = r.pick(kTwoInputGates);
    const int delay = pickDelay(r, 50);
    const int in1 = anyWire();
    d.gateTo(keyword, delay, in1, in2 >= 0 ? in2 : anyWire(), out);
  };
  if (r.percent(8)) {  // a gate whose output is one of its inputs
    const int w = anyWire();
    if (r.percent(50)) {
      const std::string keyword = notKeyword(r);
      d.gateTo(keyword, pickDelay(r, 50), w, -1, w);
    } else {
      gateDriving(w, w);
    }
  }
  if (r.percent(8) && !d.inputs.empty()) {  // an input that a gate drives
    gateDriving(r.pick(d.inputs).wire, -1);
  }
  if (r.percent(8) && !d.outputs.empty()) {  // an output that several gates drive
    const int w = r.pick(d.outputs).wire;
    const int drivers = r.range(1, 3);
    for (int i = 0; i < drivers; ++i) gateDriving(w, -1);
  }
  if (r.percent(6)) {  // a name given twice
    const uint32_t how = r.below(4);
    if (how == 0 && !d.inputs.empty()) {  // the same input name on another wire
      const Port p = r.pick(d.inputs);
      const int w = r.percent(50) ? anyWire() : d.newWire();
      d.inputs.push_back({p.name, w, p.initial, p.scripted});
      d.statements.push_back({"INPUT", p.name, 0, {w}});
    } else if (how == 1 && !d.outputs.empty()) {
      const Port p = r.pick(d.outputs);
      d.addOutput(p.name, anyWire());
    } else if (how == 2 && !d.inputs.empty()) {  // an output named like an input
      const std::string name = r.pick(d.inputs).name;
      d.addOutput(name, anyWire());
    } else {  // one wire named twice
      const int w = anyWire();
      d.addOutput(namer.output(d), w);
    }
  }
}

// ---- writing the circuit ------------------------------------------------

// Numbers for the wires: dense from 1 or from 0, with gaps, in the
// thousands, now and then far apart, and sometimes in no order.
std::vector<int> wireNumbers(Rng& r, int count) {
  int next = 1;
  int gapPercent = 0;  // how often a gap follows a number
  int widestGap = 0;
  const uint32_t style = r.below(100);
  if (style < 50) {
    next = 1;
  } else if (style < 62) {
    next = 0;
  } else if (style < 80) {
    next = r.range(0, 5);
    gapPercent = 30;
    widestGap = 40;
  } else if (style < 97) {
    next = r.range(1000, 9999);
    gapPercent = r.percent(50) ? 0 : 30;
    widestGap = 40;
  } else if (style < 98) {
    next = r.range(0, 100);
    gapPercent = 100;
    widestGap = 5000;
  } else {
    // Far apart, so that the wires used are few beside the highest number.
    next = r.range(0, 100000);
    gapPercent = 100;
    widestGap = std::max(2, std::min(40000, 16'000'000 / std::max(count, 1)));
  }
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) {
    numbers.push_back(next);
    next += r.percent(static_cast<uint32_t>(gapPercent)) ? r.range(2, widestGap) : 1;
  }
  if (r.percent(20)) r.shuffle(numbers);
  return numbers;
}

// Orders the statements: mostly CIRCUIT, INPUTs, OUTPUTs, gates, but now and
// then with the names after the gates that use them, or all mixed.
void arrangeStatements(Design& d, Rng& r) {
  std::vector<Statement> named;
  std::vector<Statement> gates;
  for (Statement& s : d.statements) {
    (s.keyword == "INPUT" || s.keyword == "OUTPUT" ? named : gates).push_back(std::move(s));
  }
  std::vector<Statement> result;
  const uint32_t circuitLine = r.below(20);
  if (circuitLine < 15) result.push_back({"CIRCUIT", "t", 0, {}});
  if (r.percent(15)) r.shuffle(gates);
  const uint32_t order = r.below(100);
  if (order < 70) {
    std::vector<Statement> inputs;
    std::vector<Statement> outputs;
    for (Statement& s : named) (s.keyword == "INPUT" ? inputs : outputs).push_back(std::move(s));
    for (Statement& s : inputs) result.push_back(std::move(s));
    if (order < 55) {
      for (Statement& s : outputs) result.push_back(std::move(s));
      for (Statement& s : gates) result.push_back(std::move(s));
    } else {
      for (Statement& s : gates) result.push_back(std::move(s));
      for (Statement& s : outputs) result.push_back(std::move(s));
    }
  } else if (order < 80) {
    for (Statement& s : named) result.push_back(std::move(s));
    for (Statement& s : gates) result.push_back(std::move(s));
  } else if (order < 90) {
    for (Statement& s : gates) result.push_back(std::move(s));
    for (Statement& s : named) result.push_back(std::move(s));
  } else {
    for (Statement& s : named) result.push_back(std::move(s));
    for (Statement& s : gates) result.push_back(std::move(s));
    r.shuffle(result);
  }
  if (circuitLine == 15) result.push_back({"CIRCUIT", "t", 0, {}});
  if (circuitLine == 16) {
    result.insert(result.begin() + static_cast<long>(r.below(static_cast<uint32_t>(result.size()) + 1)),
                  Statement{"CIRCUIT", "other", 0, {}});
    result.insert(result.begin(), Statement{"CIRCUIT", "t", 0, {}});
  }
  d.statements = std::move(result);
}

using Tokens = std::vector<std::string>;

std::vector<Tokens> circuitTokens(const Design& d, const std::vector<int>& numbers) {
  std::vector<Tokens> lines;
  for (const Statement& s : d.statements) {
    Tokens t = {s.keyword};
    if (s.keyword == "CIRCUIT") {
      t.push_back(s.name);
    } else if (s.keyword == "INPUT" || s.keyword == "OUTPUT") {
      t.push_back(s.name);
      t.push_back(std::to_string(numbers[static_cast<size_t>(s.wires[0])]));
    } else {
      t.push_back(std::to_string(s.delay));
      for (int w : s.wires) t.push_back(std::to_string(numbers[static_cast<size_t>(w)]));
    }
    lines.push_back(std::move(t));
  }
  return lines;
}

// Joins statements into a file: one per line with single spaces mostly,
// sometimes odd white space, sometimes all on one line.
std::string joinTokens(Rng& r, const std::vector<Tokens>& lines, bool finalNewline) {
  const uint32_t style = r.below(100);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = 0; j < lines[i].size(); ++j) {
      if (j > 0) {
        static const std::vector<std::string> kGaps = {" ", "  ", "\t", " \t ", "\n", "\r\n", "\v", "\f"};
        text += style >= 85 && style < 95 ? r.pick(kGaps) : " ";
      }
      text += lines[i][j];
    }
    const bool last = i + 1 == lines.size();
    if (last && !finalNewline) break;
    if (style < 85) {
      text += '\n';
    } else if (style < 95) {
      text += r.percent(50) ? "\r\n" : r.percent(50) ? "\n\n" : " \t\n";
    } else {
      text += last ? "\n" : " ";
    }
  }
  return text;
}

// ---- the stimulus --------------------------------------------------------

std::string randomValue(Rng& r, int undefinedPercent) {
  if (r.percent(static_cast<uint32_t>(undefinedPercent))) {
    static const std::vector<std::string> kUndefined = {"x", "x", "X", "U", "2", "z", "-"};
    return r.pick(kUndefined);
  }
  return r.percent(50) ? "0" : "1";
}

std::vector<Record> randomStimulus(const Design& d, Rng& r) {
  std::vector<Record> records = d.scripted;
  const uint32_t style = r.below(100);
  const int undefinedPercent = r.percent(70) ? 0 : r.range(1, 15);
  const int duplicatePercent = r.percent(50) ? 0 : r.range(3, 25);
  for (const Port& p : d.inputs) {
    if (p.scripted) continue;
    std::vector<Record> own;
    if (r.percent(92)) {
      const std::string value = p.initial >= 0 ? std::to_string(p.initial) : randomValue(r, undefinedPercent);
      own.push_back({p.name, 0, value});
    }
    if (style < 55) {  // sparse
      const int changes = r.range(0, 6);
      int previous = own.empty() ? 1 : own.back().value == "1";
      for (int i = 0; i < changes; ++i) {
        const int time = r.range(1, 60);
        std::string value = r.percent(80) ? std::to_string(1 - previous) : randomValue(r, undefinedPercent);
        previous = value == "1";
        own.push_back({p.name, time, value});
      }
    } else if (style < 85) {  // dense
      const int density = r.range(30, 100);
      const int step = r.percent(70) ? 1 : r.range(2, 5);
      for (int t = step; t <= 60; t += step) {
        if (r.percent(static_cast<uint32_t>(density))) own.push_back({p.name, t, randomValue(r, undefinedPercent)});
      }
    } else {  // bursts: a few times with many records each
      const int bursts = r.range(1, 4);
      for (int i = 0; i < bursts; ++i) {
        const int time = r.range(0, 60);
        const int n = r.range(2, 6);
        for (int k = 0; k < n; ++k) own.push_back({p.name, time, randomValue(r, undefinedPercent)});
      }
    }
    for (const Record& rec : own) {
      records.push_back(rec);
      if (duplicatePercent > 0 && r.percent(static_cast<uint32_t>(duplicatePercent))) {
        records.push_back({rec.name, rec.time, rec.value == "0" ? "1" : "0"});
        if (r.percent(30)) records.push_back(rec);
      }
    }
  }
  if (r.percent(8)) {  // events that come after the end of the run
    const int n = r.range(1, 4);
    for (int i = 0; i < n && !d.inputs.empty(); ++i) {
      static const std::vector<int> kLate = {61, 62, 75, 100, 1000, 65536, 2147483647};
      records.push_back({r.pick(d.inputs).name, r.pick(kLate), randomValue(r, 10)});
    }
  }
  // Order: by time (file order within a time), shuffled, or as generated.
  const uint32_t order = r.below(100);
  if (order < 60) {
    std::vector<Record> sorted;
    for (int t = 0;; ++t) {
      bool later = false;
      for (const Record& rec : records) {
        if (rec.time == t) sorted.push_back(rec);
        later |= rec.time > t;
      }
      if (!later) break;
      if (t > 61) {
        for (const Record& rec : records) if (rec.time > t) sorted.push_back(rec);
        break;
      }
    }
    for (const Record& rec : records) if (rec.time < 0) sorted.push_back(rec);
    records = std::move(sorted);
  } else if (order < 85) {
    r.shuffle(records);
  }
  return records;
}

std::vector<Tokens> stimulusTokens(const std::vector<Record>& records) {
  std::vector<Tokens> lines = {{"STIMULUS", "t"}};
  for (const Record& rec : records) lines.push_back({"INPUT", rec.name, std::to_string(rec.time), rec.value});
  return lines;
}

// ---- reader edge cases ------------------------------------------------------

struct Files {
  std::vector<Tokens> circuit;
  std::vector<Tokens> stimulus;
  bool circuitNewline = true;
  bool stimulusNewline = true;
  std::string circuitTail;   // appended after the last line
  std::string stimulusTail;
};

bool isGate(const Tokens& t) {
  return t.size() >= 4 && t[0] != "INPUT" && t[0] != "OUTPUT" && t[0] != "CIRCUIT";
}

size_t pickLine(Rng& r, const std::vector<Tokens>& lines, bool (*fits)(const Tokens&)) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < lines.size(); ++i) if (fits(lines[i])) candidates.push_back(i);
  return candidates.empty() ? lines.size() : candidates[r.below(static_cast<uint32_t>(candidates.size()))];
}

bool hasWire(const Tokens& t) { return t.size() >= 3 && t[0] != "CIRCUIT"; }
bool isRecord(const Tokens& t) { return t.size() == 4 && t[0] == "INPUT"; }

std::string lower(std::string s) {
  for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Circuit mutations that always make the reader fail.
const std::vector<uint32_t> kFatalCircuitMutations = {5, 6, 7, 8};

void mutateCircuit(Files& f, Rng& r, uint32_t kind) {
  auto& lines = f.circuit;
  auto insertAnywhere = [&](Tokens t) {
    lines.insert(lines.begin() + static_cast<long>(r.below(static_cast<uint32_t>(lines.size()) + 1)), std::move(t));
  };
  // The index of one of the wire numbers in a line: they follow the name
  // or the delay.
  auto wireSlot = [&](size_t line) {
    return 2 + r.below(static_cast<uint32_t>(lines[line].size() - 2));
  };
  switch (kind) {
    case 0: {
      static const std::vector<Tokens> kUnknown = {
          {"BUF", "1", "2", "3"}, {"DFF", "0", "1", "2", "3"}, {"#"}, {"//", "comment"},
          {"WIRE", "7"}, {"STIMULUS"}, {"INPUTS", "a", "1"}, {"MUX"}};
      insertAnywhere(r.pick(kUnknown));
      break;
    }
    case 1: {  // a keyword in lower case
      if (lines.empty()) break;
      Tokens& t = lines[r.below(static_cast<uint32_t>(lines.size()))];
      t[0] = r.percent(80) ? lower(t[0]) : "And";
      break;
    }
    case 2: {  // a delay with a unit or other letters after it
      const size_t i = pickLine(r, lines, isGate);
      if (i == lines.size()) break;
      static const std::vector<std::string> kSuffix = {"ns", "ns", "x", ".5", "e3", "ps"};
      lines[i][1] += r.pick(kSuffix);
      if (r.percent(20)) lines[i][1] = r.percent(50) ? "+" + lines[i][1] : "abc";
      break;
    }
    case 3: {  // a wire number with letters after it
      const size_t i = pickLine(r, lines, hasWire);
      if (i == lines.size()) break;
      const size_t slot = wireSlot(i);
      lines[i][slot] += r.percent(50) ? "x" : "abc";
      break;
    }
    case 4: {  // a last keyword with no white space after it
      static const std::vector<std::string> kLast = {"AND", "NOT", "CIRCUIT", "INPUT", "FOO", "OUTPUT"};
      f.circuitNewline = true;
      f.circuitTail = r.pick(kLast);
      break;
    }
    case 5: {  // the last statement cut short
      Tokens t = r.percent(50) && !lines.empty() ? lines.back() : Tokens{"AND", "1", "2", "3", "4"};
      if (t.size() < 2) t = {"INPUT", "a", "1"};
      t.resize(static_cast<size_t>(r.range(1, static_cast<int>(t.size()) - 1)));
      lines.push_back(t);
      f.circuitNewline = r.percent(50);
      break;
    }
    case 6: {  // a negative wire number
      const size_t i = pickLine(r, lines, hasWire);
      if (i == lines.size()) break;
      const size_t slot = wireSlot(i);
      lines[i][slot] = r.percent(80) ? "-" + std::to_string(r.range(1, 20)) : "-0";
      break;
    }
    case 7: {  // a wire number that is not an integer
      const size_t i = pickLine(r, lines, hasWire);
      if (i == lines.size()) break;
      static const std::vector<std::string> kNotInteger = {"a", "w3", "-", "+", "x1", "?", "3.5", "0x10"};
      const size_t slot = wireSlot(i);
      lines[i][slot] = r.pick(kNotInteger);
      break;
    }
    case 8: {  // a wire number out of range
      const size_t i = pickLine(r, lines, hasWire);
      if (i == lines.size()) break;
      static const std::vector<std::string> kLarge = {"16777216", "2147483647", "2147483648",
                                                      "-2147483649", "99999999999999999999"};
      const size_t slot = wireSlot(i);
      lines[i][slot] = r.pick(kLarge);
      break;
    }
    case 9: {  // a delay negative or out of range
      const size_t i = pickLine(r, lines, isGate);
      if (i == lines.size()) break;
      static const std::vector<std::string> kDelays = {"-1", "-5ns", "2147483648", "99999999999", "-0"};
      lines[i][1] = r.pick(kDelays);
      break;
    }
    case 10: f.circuitNewline = false; break;
    case 11: lines.clear(); break;
    case 12: {  // a gate with too few or too many operands
      const size_t i = pickLine(r, lines, isGate);
      if (i == lines.size()) break;
      if (r.percent(50)) {
        lines[i].pop_back();
      } else {
        lines[i].push_back(std::to_string(r.range(1, 9)));
      }
      break;
    }
    case 13: {  // a NOT written with two inputs, an AND with one
      const size_t i = pickLine(r, lines, isGate);
      if (i == lines.size()) break;
      lines[i][0] = lines[i].size() == 4 ? r.pick(kTwoInputGates) : "NOT";
      break;
    }
    case 14: {  // the largest wire number there is
      const size_t i = pickLine(r, lines, hasWire);
      if (i == lines.size()) break;
      const size_t slot = wireSlot(i);
      lines[i][slot] = r.percent(10) ? "16777215" : std::to_string(r.range(100000, 999999));
      break;
    }
    default: {  // a keyword glued to its operand
      const size_t i = pickLine(r, lines, hasWire);
      if (i == lines.size()) break;
      lines[i][0] += lines[i][1];
      lines[i].erase(lines[i].begin() + 1);
      break;
    }
  }
}

// Stimulus mutations that always make the reader fail: a time that is not
// an integer, or out of range.
const std::vector<uint32_t> kFatalStimulusMutations = {7, 15};

void mutateStimulus(Files& f, const Design& d, Rng& r, uint32_t kind) {
  auto& lines = f.stimulus;
  auto record = [&]() -> Tokens* {
    const size_t i = pickLine(r, lines, isRecord);
    return i == lines.size() ? nullptr : &lines[i];
  };
  auto insertAnywhere = [&](Tokens t) {
    if (lines.empty()) {
      lines.push_back(std::move(t));
      return;
    }
    lines.insert(lines.begin() + 1 + static_cast<long>(r.below(static_cast<uint32_t>(lines.size()))),
                 std::move(t));
  };
  switch (kind) {
    case 0: insertAnywhere({"INPUT", r.percent(50) ? "nosuch" : "Z9", std::to_string(r.range(0, 60)), "1"}); break;
    case 1:
      if (!d.outputs.empty()) {
        insertAnywhere({"INPUT", r.pick(d.outputs).name, std::to_string(r.range(0, 60)), r.percent(50) ? "0" : "1"});
      }
      break;
    case 2: if (Tokens* t = record()) (*t)[3] = r.percent(70) ? "10" : "01"; break;
    case 3: {
      static const std::vector<std::string> kOdd = {"x", "X", "U", "2", "Z", "high", "-1"};
      if (Tokens* t = record()) (*t)[3] = r.pick(kOdd);
      break;
    }
    case 4: if (Tokens* t = record()) (*t)[2] = "-" + std::to_string(r.range(1, 30)); break;
    case 5: {
      static const std::vector<std::string> kTimes = {"61", "100", "1000", "2147483647", "2147483648",
                                                      "-2147483648", "99999999999"};
      if (Tokens* t = record()) (*t)[2] = r.pick(kTimes);
      break;
    }
    case 6: if (Tokens* t = record()) (*t)[2] += r.percent(70) ? "a" : "ns"; break;
    case 7: {
      static const std::vector<std::string> kNotTime = {"a", "t5", "-", "five", "+"};
      if (Tokens* t = record()) (*t)[2] = r.pick(kNotTime);
      break;
    }
    case 8: {  // the last record cut short
      Tokens t = {"INPUT", d.inputs.empty() ? "a" : r.pick(d.inputs).name, std::to_string(r.range(0, 60))};
      t.resize(static_cast<size_t>(r.range(1, 3)));
      lines.push_back(t);
      f.stimulusNewline = r.percent(50);
      break;
    }
    case 9: if (!lines.empty()) lines.erase(lines.begin()); break;  // no header
    case 10: {
      static const std::vector<Tokens> kUnknown = {{"OUTPUT", "y", "3", "1"}, {"input", "a", "1", "0"}, {"#"}, {"END"}};
      insertAnywhere(r.pick(kUnknown));
      break;
    }
    case 11: {
      static const std::vector<std::string> kLast = {"INPUT", "FOO", "END"};
      f.stimulusTail = r.pick(kLast);
      break;
    }
    case 12: lines.resize(r.percent(50) ? 1 : 0); break;
    case 13: f.stimulusNewline = false; break;
    default: {
      static const std::vector<std::string> kOutOfRange = {"2147483648", "-2147483649", "99999999999",
                                                           "18446744073709551616"};
      if (Tokens* t = record()) (*t)[2] = r.pick(kOutOfRange);
      break;
    }
  }
}

// ---- arguments ---------------------------------------------------------------

std::vector<std::string> arguments(Rng& r) {
  std::vector<std::string> args = {"-ft"};
  const uint32_t mode = r.below(100);
  if (mode < 46) {
    args.push_back("-m0");
  } else if (mode < 88) {
    args.push_back("-m1");
  } else if (mode < 92) {
    static const std::vector<std::string> kOther = {"-m2", "-m2", "-m7", "-m-1", "-m99999999999"};
    args.push_back(r.pick(kOther));
  } else if (mode < 96) {
    args.push_back(r.percent(70) ? "-m1x" : "-mabc");
  }  // else no mode: 0
  const uint32_t print = r.below(100);
  const int flags = r.range(0, 15);
  if (print < 88) {
    args.push_back("-p" + std::to_string(flags));
  } else if (print < 95) {
    static const std::vector<std::string> kJunk = {"x", "abc", " ", "-", "0", ".5"};
    args.push_back("-p" + std::to_string(flags) + r.pick(kJunk));
  } else if (print < 97) {
    args.push_back("-pjunk");
  }  // else no print flags: 0
  if (r.percent(3)) args.push_back(r.percent(50) ? "-q" : "x");
  if (r.percent(2)) args.push_back("-m" + std::to_string(r.below(2)));
  if (r.percent(20)) r.shuffle(args);
  return args;
}

// ---- cases at the bounds --------------------------------------------------------
//
// Circuits without a cycle, built so that the event loop's bounds fall just
// below or just above what a time unit takes, and the glitches that decide
// when the report ends: where settled evaluation is proven exact it must
// say so only below the bounds, and the loop must stop at the same event
// above them. They are written as text: their fan-out is too big for the
// statements above to be worth it.

// The loop's bound on the work of a time unit, and on the events waiting,
// for a circuit this small (see WorkBound): its floor.
constexpr long kWorkFloor = 2000000;
// The most events a wire's time unit may take in settled evaluation's count.
constexpr int kMostCounted = 127;

struct BoundCase {
  std::string circuit;
  std::string stimulus = "boundary vectors\n";
  // `count` records of `input` at `time`, each the other value than the
  // one before (`last`, which it keeps).
  void records(const std::string& input, int time, int count, int& last) {
    for (int k = 0; k < count; ++k) {
      last = 1 - last;
      stimulus += "INPUT " + input + " " + std::to_string(time) + " " + std::to_string(last) + "\n";
    }
  }
};

// Input a gets `records` alternating values at each of the `units` time
// units from `time` on (after 0 at time 0), and feeds `gates` gates of one
// kind with `delay`: NOT, or AND, OR, XOR with the constant input c (1, 0, 0:
// each event of a passes; or 0, 1 and undefined: none does). Some of their
// outputs are named.
BoundCase fanOut(Rng& r, long gates, int delay, int time, int units, int records) {
  BoundCase b;
  static const std::vector<std::string> kKinds = {"NOT", "AND", "OR", "XOR", "NAND", "NOR", "XNOR"};
  const std::string& kind = r.pick(kKinds);
  const bool passes = r.percent(80);
  b.circuit = "CIRCUIT fan\nINPUT a 0\nINPUT c 1\n";
  for (long g = 0; g < gates; ++g) {
    const std::string out = std::to_string(2 + g);
    b.circuit += kind + " " + std::to_string(delay) + " 0" + (kind == "NOT" ? "" : " 1") + " " + out + "\n";
    if (g % 997 == 0 || g + 1 == gates) b.circuit += "OUTPUT o" + std::to_string(g) + " " + out + "\n";
  }
  // The value of c that lets a's events through, or the one that stops them.
  std::string c = (kind == "AND" || kind == "NAND") ? "1" : "0";
  if (!passes) c = (kind == "AND" || kind == "NAND") ? "0" : (kind == "OR" || kind == "NOR") ? "1" : "x";
  b.stimulus += "INPUT c 0 " + c + "\n";
  int last = 1;
  if (time > 0) b.stimulus += "INPUT a 0 0\n", last = 0;
  for (int u = 0; u < units; ++u) b.records("a", time + u, records, last);
  return b;
}

// Gate g of `keyword` and `delay` sees both inputs change at `time`, in an
// order the file decides, so that it may glitch at time + delay, near the
// end time or past it; a small random cone before it ends earlier.
BoundCase endGlitch(Rng& r) {
  BoundCase b;
  const std::string& keyword = r.pick(kTwoInputGates);
  const int delay = r.range(0, 4);
  const int time = r.range(55, 61) - delay;
  b.circuit = "INPUT a 1\nINPUT b 2\nINPUT e 3\n" + keyword + " " + std::to_string(delay) + " 1 2 4\nOUTPUT g 4\n";
  const int cone = r.range(0, 6);
  for (int k = 0; k < cone; ++k) {
    b.circuit += r.pick(kTwoInputGates) + " " + std::to_string(r.range(0, 3)) + " " + std::to_string(r.range(1, 4 + k)) +
                 " " + std::to_string(r.range(1, 4 + k)) + " " + std::to_string(5 + k) + "\n";
  }
  if (cone > 0) b.circuit += "OUTPUT h " + std::to_string(4 + cone) + "\n";
  static const std::vector<std::string> kValues = {"0", "1", "x"};
  b.stimulus += "INPUT a 0 " + r.pick(kValues) + "\nINPUT b 0 " + r.pick(kValues) + "\n";
  b.stimulus += "INPUT e " + std::to_string(r.range(0, 40)) + " " + r.pick(kValues) + "\n";
  const std::string first = r.percent(50) ? "a" : "b";
  const std::string second = first == "a" ? "b" : "a";
  b.stimulus += "INPUT " + first + " " + std::to_string(time) + " " + r.pick(kValues) + "\n";
  b.stimulus += "INPUT " + second + " " + std::to_string(time) + " " + r.pick(kValues) + "\n";
  if (r.percent(20)) b.stimulus += "INPUT e " + std::to_string(r.range(55, 70)) + " 1\n";
  return b;
}

// A case at a bound, or none (then the usual families make the case), from
// its own stream of numbers, so that the other cases stay as they were.
bool boundCase(uint64_t seed, uint64_t index, BoundCase& b, std::vector<std::string>& args) {
  Rng r(static_cast<uint32_t>(splitmix64(splitmix64(seed ^ 0xb0de5ull) ^ index)));
  if (!r.percent(8)) return false;
  const uint32_t kind = r.below(100);
  const int time = r.range(0, 58);
  if (kind < 30) {
    // The work of a time unit: a's records and the gates' events, against
    // the floor. With delay 0 the gates' events fall in a's time unit too.
    const int delay = r.percent(30) ? 0 : r.range(1, 3);
    const long most = delay == 0 ? (kWorkFloor / kMostCounted - 1) / 2 : kWorkFloor / kMostCounted - 1;
    b = fanOut(r, most + r.range(-3, 3), delay, time, 1, kMostCounted);
  } else if (kind < 55) {
    // The events waiting: delay D, a's records at D + 1 time units in a row.
    const int delay = r.range(1, 3);
    const long most = kWorkFloor / (static_cast<long>(kMostCounted) * (delay + 1));
    b = fanOut(r, most + r.range(-40, 40), delay, std::min(time, 59 - delay), delay + 1, kMostCounted);
  } else if (kind < 70) {
    // Settled evaluation's count of one wire's events: just under or over
    // what it counts, on few gates.
    b = fanOut(r, r.range(1, 40), r.range(0, 2), time, r.range(1, 3), kMostCounted + r.range(-2, 2));
  } else if (kind < 85) {
    // Near the 4,096 events of one time unit at which the loop starts to
    // watch for a zero-delay loop, with a zero-delay latch beside it.
    const int records = r.range(100, 127);
    b = fanOut(r, 4096 / records - 1 + r.range(-1, 1), 0, time, 1, records);
    b.circuit += "INPUT s 900000\nINPUT q 900001\nNOR 0 900000 900003 900002\nNOR 0 900001 900002 900003\nOUTPUT l 900002\n";
    b.stimulus += "INPUT s 0 1\nINPUT q 0 0\nINPUT s " + std::to_string(time) + " 0\nINPUT q " + std::to_string(time) + " 1\n";
  } else {
    b = endGlitch(r);
  }
  args = {"-ft", r.percent(85) ? "-m0" : "-m1"};
  static const std::vector<std::string> kFlags = {"-p0", "-p0", "-p2", "-p2", "-p1", "-p4", "-p8", "-p3", "-p16"};
  args.push_back(r.pick(kFlags));
  return true;
}

// ---- one case ------------------------------------------------------------------

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    std::cerr << "make_cases: cannot write " << path.string() << "\n";
    std::exit(1);
  }
}

void makeCase(const std::filesystem::path& dir, uint64_t seed, uint64_t index) {
  BoundCase bound;
  std::vector<std::string> boundArgs;
  if (boundCase(seed, index, bound, boundArgs)) {
    std::filesystem::create_directories(dir);
    writeFile(dir / "t.txt", bound.circuit);
    writeFile(dir / "t_v.txt", bound.stimulus);
    std::string args;
    for (const std::string& a : boundArgs) args += a + "\n";
    writeFile(dir / "args", args);
    return;
  }
  Rng r(static_cast<uint32_t>(splitmix64(splitmix64(seed) ^ index)));
  Design d;
  Namer namer(r);
  const uint32_t family = r.below(100);
  if (family < 22) {
    familyAcyclic(d, r, namer);
  } else if (family < 38) {
    familySequential(d, r, namer);
  } else if (family < 52) {
    familyLatch(d, r, namer);
  } else if (family < 66) {
    familyZeroRing(d, r, namer);
  } else if (family < 76) {
    familyDelayRing(d, r, namer);
  } else {
    familyDoubleLoop(d, r, namer);
  }
  addStructuralQuirks(d, r, namer);
  const std::vector<Record> records = randomStimulus(d, r);
  arrangeStatements(d, r);

  Files f;
  f.circuit = circuitTokens(d, wireNumbers(r, d.wireCount));
  f.stimulus = stimulusTokens(records);
  if (r.percent(15)) {
    if (r.percent(30)) mutateCircuit(f, r, r.pick(kFatalCircuitMutations));
    if (r.percent(10)) mutateStimulus(f, d, r, r.pick(kFatalStimulusMutations));
    const int mutations = r.range(1, 3);
    for (int i = 0; i < mutations; ++i) {
      if (r.percent(55)) {
        mutateCircuit(f, r, r.below(16));
      } else {
        mutateStimulus(f, d, r, r.below(16));
      }
    }
  }

  std::filesystem::create_directories(dir);
  writeFile(dir / "t.txt", joinTokens(r, f.circuit, f.circuitNewline) + f.circuitTail);
  writeFile(dir / "t_v.txt", joinTokens(r, f.stimulus, f.stimulusNewline) + f.stimulusTail);
  std::string args;
  for (const std::string& a : arguments(r)) args += a + "\n";
  writeFile(dir / "args", args);
}

bool parseNumber(const char* text, uint64_t& value) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return *end == '\0' && errno == 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = 0;
  uint64_t seed = 0;
  if (argc != 4 || !parseNumber(argv[2], count) || !parseNumber(argv[3], seed)) {
    std::cerr << "usage: make_cases DIR COUNT SEED\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  for (uint64_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    if (name.size() < 6) name.insert(0, 6 - name.size(), '0');
    makeCase(dir / name, seed, i);
  }
  return 0;
}
