// make_circuits FOLDER COUNT SEED
//
// Writes COUNT random test cases for the cross-check of gatesim against a
// Verilog simulator (run_crosscheck.sh): FOLDER/<kind>_<n>.txt, the circuit,
// and FOLDER/<kind>_<n>_v.txt, its stimulus, and one line "<kind> <kind>_<n>"
// per case on standard output. The kinds take turns:
//   logic        acyclic logic with delays and zero delays, fan-out that
//                meets again with glitches, gates whose two inputs are one
//                wire, inputs without records, outputs that nothing drives
//   latch        cross-coupled NAND and NOR latches, with and without delays,
//                and gates that hold their output through themselves
//   oscillator   feedback loops with delays, some with two loops of
//                different length, which multiply their events
//   multidriver  wires driven by several gates, inputs also driven by gates
//   names        names that Verilog and waveform files must escape
// Every kind gets logic after its own structure, reading from it.
//
// The cases are made so that gatesim and Verilog agree at the end of every
// time unit. Verilog leaves open the order of processes woken at one time,
// and an always block assigns on every change of its inputs where gatesim
// schedules only changes of the gate's output; what would depend on either
// is kept out:
//  - A wire of several drivers (gates, or the stimulus and a gate) is driven
//    by gates that copy or invert one input, so that every change of their
//    input changes their output, and two of its gates with one delay never
//    see their inputs change at one time. (Two events for one time that were
//    scheduled at different times, or by the stimulus and a gate, come in
//    the same order in both: Verilog runs nonblocking assignments in the
//    order they were made, after the testbench's blocking ones.)
//  - A latch's set and reset never change at one time: they come from their
//    own inputs, through copying or inverting gates, at times that never
//    meet.
//  - Nothing that feeds a wire of several drivers or a latch of zero-delay
//    gates changes twice within a time unit: gatesim handles each change,
//    so a pulse within the unit circulates in such a latch without end,
//    while an always block woken once for both changes sees none. In a
//    loop with a delay the pulse only circulates, alike in both at the end
//    of every time unit, so latches with a delay get pulses too.
// Oscillators with two loops multiply their events; should gatesim stop one,
// the cross-check skips it.
//
// The same SEED always gives the same cases, and case N does not depend on
// COUNT. Only std::mt19937, whose output the C++ standard fixes, is used as
// a source of randomness, through plain arithmetic and one draw per
// statement, so that the order of evaluation never matters.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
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
      const uint32_t j = below(static_cast<uint32_t>(i));
      std::swap(items[i - 1], items[j]);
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

const std::vector<std::string> kKinds = {"logic", "latch", "oscillator", "multidriver", "names"};
const std::vector<std::string> kTwoInputGates = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR"};

// Names that Verilog or a waveform file cannot take as they are: bit and
// part selects, hierarchical paths, leading digits, keywords (Verilog's and
// SystemVerilog's, Icarus's), names of the testbench, punctuation, control
// bytes and bytes beyond ASCII next to names that spell their escapes, and
// names that look like the made-up names of internal wires.
const std::vector<std::string> kOddNames = {
    "a[3]", "b[0:1]", "x.y", "top.dut.q", "1abc", "9", "module", "end", "wire", "reg", "input",
    "always", "xor", "logic", "bool", "wone", "bit", "int", "dut", "$finish", "$x", "a$b", "_", "\\back",
    "s;t", "p(q)", "a,b", "q\"", "h#1", "c/d", "/*", "//", "e*f", "m+n", "<lt>", "{br}", "`tick",
    "'q", "@at", "%pc", "^x", "~t", "!n", "=", "?", "\xc3\xa9t\xc3\xa9", "_xc3_xa9t_xc3_xa9",
    "\xce\xbb", "c\x01tl", "c_x01tl", "A", "a", "S_n", "g$0", "gatesim$and"};
const std::vector<std::string> kOddCircuitNames = {
    "1abc", "module", "x.y", "a[3]", "gatesim$and", "gatesim$not_d", "\xc3\xa9t\xc3\xa9", "end",
    "tb", "wire", "$top", "a-b"};

struct Record {
  std::string name;
  int time;
  char value;
  size_t order = 0;  // the place among the records as made
};

// One test case as it is built: the lines of the circuit description in
// three parts (header, gates, late names) and the stimulus records.
class Builder {
 public:
  Builder(Rng& rng, bool oddNames) : rng_(rng), oddNames_(oddNames) {
    const uint32_t start = rng_.below(4);
    next_ = static_cast<int32_t>(start);
  }

  // A fresh wire number: mostly the next one, sometimes after a gap.
  int32_t wire() {
    const uint32_t roll = rng_.below(100);
    const int32_t number = next_;
    next_ += roll < 80 ? 1 : roll < 97 ? 2 + static_cast<int32_t>(roll % 5) : 1000 + static_cast<int32_t>(roll);
    return number;
  }

  // A name not given yet in this case.
  std::string name(const char* prefix) {
    std::string name;
    if (oddNames_ || rng_.percent(5)) {
      const uint32_t roll = rng_.below(static_cast<uint32_t>(kOddNames.size()) + 2);
      if (roll < kOddNames.size()) {
        name = kOddNames[roll];
      } else {
        // The made-up name of a wire near the ones in use.
        name = std::string("w").append(std::to_string(next_ - 1 - static_cast<int32_t>(roll % 3)));
      }
    } else {
      name = std::string(prefix).append(std::to_string(names_.size()));
    }
    while (!names_.insert(name).second) name += std::to_string(names_.size() % 10);
    return name;
  }

  void circuitName(const std::string& name) { head_.insert(head_.begin(), "CIRCUIT " + name); }

  // A primary input with its name; the records are up to the caller.
  int32_t input(std::string& inputName) {
    const int32_t w = wire();
    inputName = name("i");
    head_.push_back("INPUT " + inputName + " " + std::to_string(w));
    return w;
  }

  // Names `w` as an input: in the header, or after the gates.
  void nameInput(const std::string& inputName, int32_t w, bool late) {
    (late ? tail_ : head_).push_back("INPUT " + inputName + " " + std::to_string(w));
  }

  void output(int32_t w) {
    const bool early = rng_.percent(30);
    const std::string outputName = name("o");
    (early ? head_ : tail_).push_back("OUTPUT " + outputName + " " + std::to_string(w));
  }

  // A gate line; `b` is ignored for NOT.
  void gate(const std::string& type, int delay, int32_t a, int32_t b, int32_t out) {
    std::string line = type == "NOT" && rng_.percent(20) ? "INVERTER" : type;
    line.append(" ").append(std::to_string(delay)).append(" ").append(std::to_string(a));
    if (type != "NOT") line.append(" ").append(std::to_string(b));
    body_.push_back(line.append(" ").append(std::to_string(out)));
  }

  // A gate that copies or inverts `in`: NOT, or AND, OR, NAND, NOR with both
  // inputs `in`. Every change of `in` changes its output.
  void follower(int delay, int32_t in, int32_t out) {
    static const std::vector<std::string> kTypes = {"NOT", "NOT", "AND", "OR", "NAND", "NOR"};
    gate(rng_.pick(kTypes), delay, in, in, out);
  }

  // Records for an input that only feeds logic: any times (a few beyond
  // the end of the run), any values, now and then two at one time.
  void freeRecords(const std::string& inputName) {
    const int count = rng_.range(0, 9);
    int last = 0;
    for (int i = 0; i < count; ++i) {
      const bool again = rng_.percent(12);
      const int time = again ? last : rng_.range(0, 66);
      records_.push_back({inputName, time, anyValue()});
      last = time;
    }
  }

  // Records for an input whose changes arrive `shift` time units later,
  // where they must not meet `taken` (arrival times); returns the times of
  // the records. At most one record per time, unless `glitches`: then now
  // and then a second one, which makes a pulse within the time unit.
  std::vector<int> cleanRecords(const std::string& inputName, int shift, const std::set<int>& taken,
                                bool fromZero, bool glitches = false) {
    std::vector<int> times;
    const int first = rng_.range(0, fromZero ? 0 : 5);
    char value = '1';
    for (int t = first; t <= 64; ) {
      if (!taken.count(t + shift)) {
        const uint32_t roll = rng_.below(12);
        value = roll == 0 ? 'x' : roll == 1 ? value : value == '1' ? '0' : '1';
        records_.push_back({inputName, t, value});
        times.push_back(t);
        if (glitches && rng_.percent(15)) {
          records_.push_back({inputName, t, value == '1' ? '0' : '1'});
          records_.push_back({inputName, t, value});
        }
      }
      const int step = rng_.range(1, 11);
      t += step;
    }
    return times;
  }

  char anyValue() {
    static const char kValues[] = "0101010101xz?";
    return kValues[rng_.below(sizeof kValues - 1)];
  }

  std::string circuitText() const {
    std::string text;
    for (const auto* part : {&head_, &body_, &tail_}) {
      for (const std::string& line : *part) text += line + "\n";
    }
    return text;
  }

  std::string stimulusText(const std::string& base) {
    // The records in any order, but those of one input and one time in the
    // order made: a pulse stays a pulse.
    for (size_t i = 0; i < records_.size(); ++i) records_[i].order = i;
    rng_.shuffle(records_);
    std::map<std::pair<std::string, int>, std::vector<size_t>> groups;
    for (size_t i = 0; i < records_.size(); ++i) groups[{records_[i].name, records_[i].time}].push_back(i);
    for (const auto& [key, places] : groups) {
      std::vector<Record> group;
      for (size_t i : places) group.push_back(records_[i]);
      std::sort(group.begin(), group.end(), [](const Record& x, const Record& y) { return x.order < y.order; });
      for (size_t k = 0; k < places.size(); ++k) records_[places[k]] = group[k];
    }
    std::string text = "STIMULUS " + base + "\n";
    for (const Record& r : records_) {
      text += "INPUT " + r.name + " " + std::to_string(r.time) + " " + r.value + "\n";
    }
    return text;
  }

 private:
  Rng& rng_;
  bool oddNames_;
  int32_t next_ = 0;
  std::set<std::string> names_;
  std::vector<std::string> head_;
  std::vector<std::string> body_;
  std::vector<std::string> tail_;
  std::vector<Record> records_;
};

// A wire from `pool`, most often one of the latest, so that wires fan out
// and paths of different lengths meet again.
int32_t pickFrom(Rng& rng, const std::vector<int32_t>& pool) {
  if (pool.size() > 5 && rng.percent(50)) {
    const uint32_t back = rng.below(5);
    return pool[pool.size() - 1 - back];
  }
  return rng.pick(pool);
}

int pickDelay(Rng& rng) {
  const uint32_t roll = rng.below(100);
  if (roll < 30) return 0;
  if (roll < 95) return 1 + static_cast<int>(roll % 5);
  return 7 + static_cast<int>(roll % 8);
}

// Appends `count` gates reading from `pool` and adds their outputs to it.
// Some are glitch makers: a wire and a delayed copy or inverse of it meeting
// in one gate. Returns the outputs.
std::vector<int32_t> logic(Builder& b, Rng& rng, std::vector<int32_t>& pool, int count) {
  std::vector<int32_t> outs;
  for (int i = 0; i < count; ++i) {
    const uint32_t pattern = rng.below(10);
    const int32_t a = pickFrom(rng, pool);
    const int32_t out = b.wire();
    const int delay = pickDelay(rng);
    if (pattern == 0) {
      const int32_t copy = b.wire();
      const int copyDelay = rng.range(0, 3);
      b.follower(copyDelay, a, copy);
      b.gate(rng.pick(kTwoInputGates), delay, a, copy, out);
      outs.push_back(copy);
    } else if (pattern == 1) {
      b.gate(rng.pick(kTwoInputGates), delay, a, a, out);
    } else if (pattern == 2) {
      b.gate("NOT", delay, a, a, out);
    } else {
      const int32_t other = pickFrom(rng, pool);
      b.gate(rng.pick(kTwoInputGates), delay, a, other, out);
    }
    outs.push_back(out);
    pool.push_back(out);
  }
  return outs;
}

// A source whose changes arrive `shift` time units after its records.
struct CleanSource {
  int32_t wire;
  std::string input;
  int shift = 0;
};

// A fresh input, then a chain of zero to two copying or inverting gates.
CleanSource cleanSource(Builder& b, Rng& rng, std::vector<int32_t>& pool) {
  CleanSource source;
  source.wire = b.input(source.input);
  pool.push_back(source.wire);
  const int stages = rng.range(0, 2);
  for (int i = 0; i < stages; ++i) {
    const int32_t out = b.wire();
    const int delay = rng.range(0, 3);
    b.follower(delay, source.wire, out);
    source.shift += delay;
    source.wire = out;
  }
  return source;
}

std::set<int> arrivals(const std::vector<int>& times, int shift) {
  std::set<int> at;
  for (int t : times) at.insert(t + shift);
  return at;
}

// Latches: mostly two cross-coupled gates, NAND (set and reset active low)
// or NOR; sometimes one gate that holds its output through itself (an OR
// that stays high, an AND that stays low). Set and reset never change at
// one time. A latch of zero-delay gates sees at most one change of an input
// per time unit; within a loop with a delay a pulse only circulates, the
// same in both simulators at the end of every time unit.
void latches(Builder& b, Rng& rng, std::vector<int32_t>& pool) {
  const int count = rng.range(1, 3);
  for (int i = 0; i < count; ++i) {
    const bool nand = rng.percent(50);
    const uint32_t delays = rng.below(3);
    const int dq = delays == 0 ? 0 : rng.range(1, 4);
    const int dqn = delays == 1 ? rng.range(1, 4) : 0;
    const bool glitches = delays != 0;
    if (rng.percent(20)) {
      const CleanSource in = cleanSource(b, rng, pool);
      b.cleanRecords(in.input, in.shift, {}, false, dq != 0);
      const int32_t held = b.wire();
      b.gate(nand ? "OR" : "AND", dq, in.wire, held, held);
      b.output(held);
      pool.push_back(held);
      continue;
    }
    const CleanSource set = cleanSource(b, rng, pool);
    const CleanSource reset = cleanSource(b, rng, pool);
    const bool fromZero = rng.percent(50);
    const std::vector<int> setTimes = b.cleanRecords(set.input, set.shift, {}, fromZero, glitches);
    b.cleanRecords(reset.input, reset.shift, arrivals(setTimes, set.shift), false, glitches);
    const int32_t q = b.wire();
    const int32_t qn = b.wire();
    const std::string type = nand ? "NAND" : "NOR";
    b.gate(type, dq, set.wire, qn, q);
    b.gate(type, dqn, q, reset.wire, qn);
    b.output(q);
    if (rng.percent(60)) b.output(qn);
    pool.push_back(q);
    pool.push_back(qn);
  }
}

void oscillators(Builder& b, Rng& rng, std::vector<int32_t>& pool) {
  const int count = rng.range(1, 2);
  for (int i = 0; i < count; ++i) {
    std::string enableName;
    const int32_t enable = b.input(enableName);
    pool.push_back(enable);
    const bool nand = rng.percent(60);
    b.cleanRecords(enableName, 0, {}, true);
    // The head, NAND(enable, back) or NOR(enable, back), is held while
    // enable is 0 (NOR: 1) and inverts otherwise; an even number of
    // inverting stages follows, and the last feeds the head again.
    const int32_t head = b.wire();
    const int stages = 2 * rng.range(0, 2);
    const bool twoLoops = rng.percent(25) && stages > 0;
    std::vector<int32_t> ring = {head};
    std::vector<int> delays;
    int total = 0;
    for (int s = 0; s < stages; ++s) {
      const int32_t out = b.wire();
      const int delay = rng.range(0, 3);
      total += delay;
      const uint32_t roll = rng.below(4);
      if (roll == 0) {
        b.gate("NAND", delay, ring.back(), ring.back(), out);
      } else {
        b.gate("NOT", delay, ring.back(), ring.back(), out);
      }
      ring.push_back(out);
    }
    // Every loop needs a delay somewhere; the shorter of two loops may hold
    // no stage with one, so then the head has it.
    const int headDelay = rng.range(total == 0 || twoLoops ? 1 : 0, 4);
    int32_t back = ring.back();
    if (twoLoops) {
      // Two loops of different length meet in an XOR before the head.
      const int32_t meet = b.wire();
      const int32_t tap = ring[ring.size() / 2];
      const std::string type = rng.percent(50) ? "XOR" : "XNOR";
      b.gate(type, rng.range(0, 2), back, tap, meet);
      back = meet;
    }
    b.gate(nand ? "NAND" : "NOR", headDelay, enable, back, head);
    for (int32_t w : ring) pool.push_back(w);
    b.output(ring.back());
    if (rng.percent(40)) b.output(head);
  }
}

void multidrivers(Builder& b, Rng& rng, std::vector<int32_t>& pool) {
  const int count = rng.range(1, 2);
  for (int i = 0; i < count; ++i) {
    const uint32_t target = rng.below(3);  // 0 internal, 1 named output, 2 input
    const int drivers = target == 2 ? rng.range(1, 2) : rng.range(2, 3);
    const int32_t y = b.wire();
    // Times at which drivers of each delay see their inputs change.
    std::vector<std::set<int>> seen(4);
    for (int d = 0; d < drivers; ++d) {
      const CleanSource source = cleanSource(b, rng, pool);
      const int delay = rng.range(0, 3);
      const std::vector<int> times =
          b.cleanRecords(source.input, source.shift, seen[static_cast<size_t>(delay)], false);
      for (int t : times) seen[static_cast<size_t>(delay)].insert(t + source.shift);
      b.follower(delay, source.wire, y);
    }
    if (target == 1) b.output(y);
    if (target == 2) {
      std::string inputName = b.name("i");
      b.nameInput(inputName, y, rng.percent(30));
      b.freeRecords(inputName);
    }
    pool.push_back(y);
  }
}

// Writes case `n` of `seed` into FOLDER; returns false when a file cannot be
// written.
bool writeCase(const std::string& folder, uint32_t seed, int n) {
  Rng rng(static_cast<uint32_t>(splitmix64((uint64_t{seed} << 32) | static_cast<uint32_t>(n))));
  const std::string& kind = kKinds[static_cast<size_t>(n) % kKinds.size()];
  const std::string base = kind + "_" + std::to_string(n);
  const bool odd = kind == "names";
  Builder b(rng, odd);
  std::vector<int32_t> pool;

  const uint32_t circuit = rng.below(10);
  if (odd || circuit == 0) {
    b.circuitName(rng.pick(kOddCircuitNames));
  } else if (circuit != 1) {
    b.circuitName(std::string("c").append(std::to_string(n)));
  }
  // Inputs that feed logic only.
  const int inputs = rng.range(1, 4);
  std::vector<int32_t> inputWires;
  for (int i = 0; i < inputs; ++i) {
    std::string inputName;
    const int32_t w = b.input(inputName);
    if (rng.percent(85)) b.freeRecords(inputName);
    if (rng.percent(10)) b.nameInput(b.name("i"), w, false);  // a second name
    if (rng.percent(10)) b.output(w);
    pool.push_back(w);
    inputWires.push_back(w);
  }
  if (rng.percent(30)) {
    const int32_t undriven = b.wire();
    b.output(undriven);
    pool.push_back(undriven);
  }

  if (kind == "latch") latches(b, rng, pool);
  if (kind == "oscillator") oscillators(b, rng, pool);
  if (kind == "multidriver") multidrivers(b, rng, pool);

  const int gates = rng.range(odd ? 2 : 3, 25);
  const std::vector<int32_t> outs = logic(b, rng, pool, gates);
  int named = 0;
  for (int32_t w : outs) {
    if (rng.percent(35)) {
      b.output(w);
      ++named;
    }
  }
  if (named == 0) b.output(outs.back());

  std::ofstream circuitFile(folder + "/" + base + ".txt", std::ios::binary);
  circuitFile << b.circuitText();
  std::ofstream stimulusFile(folder + "/" + base + "_v.txt", std::ios::binary);
  stimulusFile << b.stimulusText(base);
  if (!circuitFile || !stimulusFile) return false;
  std::cout << kind << " " << base << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_circuits FOLDER COUNT SEED\n";
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  for (int n = 0; n < count; ++n) {
    if (!writeCase(folder, seed, n)) {
      std::cerr << "make_circuits: cannot write case " << n << " into " << folder << "\n";
      return 1;
    }
  }
  return 0;
}
