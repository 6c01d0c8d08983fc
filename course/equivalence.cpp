#include "course/equivalence.h"

#include <algorithm>
#include <bit>
#include <sstream>

#include "cli/companion.h"
#include "netlist/text.h"
#include "reading/circuit_reader.h"
#include "reading/text_file.h"

namespace {

// The names of a name map in byte order, which is the trace order.
std::vector<std::string> namesOf(const NameMap& names) {
  std::vector<std::string> list;
  for (const auto& [name, wire] : names) list.emplace_back(name);
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

SettledFunction::SettledFunction(const Netlist& netlist, std::span<const std::string> inputs,
                                 std::span<const std::string> outputs) {
  const size_t n = netlist.indexCount();
  const auto gates = netlist.gates();
  auto slotOf = [&](int32_t wire) { return netlist.indexOf(wire); };
  std::vector<bool> isInput(n, false);
  for (const std::string& name : inputs) {
    const auto found = netlist.inputs().find(name);
    inputSlots_.push_back(found == netlist.inputs().end() ? -1 : slotOf(found->second));
    if (inputSlots_.back() >= 0) isInput[static_cast<size_t>(inputSlots_.back())] = true;
  }
  // The inputs the vectors do not drive (the reference has no such input)
  // are x, as is every wire that no gate drives.
  for (const auto& [name, wire] : netlist.inputs()) {
    const size_t slot = static_cast<size_t>(slotOf(wire));
    if (!isInput[slot]) xSlots_.push_back(static_cast<int32_t>(slot));
  }
  // The gates that drive each wire (not an input's: the vector sets it).
  std::vector<std::vector<uint32_t>> drivers(n);
  for (size_t g = 0; g < gates.size(); ++g) {
    const size_t out = static_cast<size_t>(slotOf(gates[g].out));
    if (!isInput[out]) drivers[out].push_back(static_cast<uint32_t>(g));
  }
  // Each wire once every wire its drivers read is done: Kahn's order over
  // the wires; what is left lies on a loop or after one.
  std::vector<uint32_t> waiting(n, 0);
  std::vector<std::vector<int32_t>> readers(n);
  for (size_t w = 0; w < n; ++w) {
    for (const uint32_t g : drivers[w]) {
      for (const int32_t in : {gates[g].in1, gates[g].in2}) {
        if (in < 0) continue;
        ++waiting[w];
        readers[static_cast<size_t>(slotOf(in))].push_back(static_cast<int32_t>(w));
      }
    }
  }
  std::vector<int64_t> settled(n, 0);  // the latest time a wire's value comes
  std::vector<int32_t> ready;
  std::vector<bool> done(n, false);
  for (size_t w = 0; w < n; ++w) {
    if (waiting[w] == 0) ready.push_back(static_cast<int32_t>(w));
  }
  int32_t nextSlot = static_cast<int32_t>(n);  // temporaries of wires with several drivers
  auto emit = [&](std::vector<Op>& ops, size_t w) {
    const std::vector<uint32_t>& from = drivers[w];
    if (from.empty()) {
      if (!isInput[w]) xSlots_.push_back(static_cast<int32_t>(w));
      return;
    }
    auto gateOp = [&](uint32_t g, int32_t out) {
      const Gate& gate = gates[g];
      const int32_t a = slotOf(gate.in1);
      const int32_t b = gate.in2 < 0 ? a : slotOf(gate.in2);
      ops.push_back({OpKind::Gate, static_cast<uint8_t>(gate.type), a, b, out});
    };
    if (from.size() == 1) {
      gateOp(from.front(), static_cast<int32_t>(w));
      return;
    }
    for (size_t k = 0; k < from.size(); ++k) {
      const int32_t temporary = nextSlot++;
      gateOp(from[k], temporary);
      ops.push_back({k == 0 ? OpKind::Copy : OpKind::Agree, 0, temporary,
                     static_cast<int32_t>(w), static_cast<int32_t>(w)});
    }
  };
  while (!ready.empty()) {
    const auto w = static_cast<size_t>(ready.back());
    ready.pop_back();
    done[w] = true;
    emit(ordered_, w);
    for (const uint32_t g : drivers[w]) {
      int64_t latest = 0;
      for (const int32_t in : {gates[g].in1, gates[g].in2}) {
        if (in >= 0) latest = std::max(latest, settled[static_cast<size_t>(slotOf(in))]);
      }
      settled[w] = std::max(settled[w], latest + gates[g].delay);
    }
    for (const int32_t reader : readers[w]) {
      if (--waiting[static_cast<size_t>(reader)] == 0) ready.push_back(reader);
    }
  }
  for (size_t w = 0; w < n; ++w) {
    if (done[w]) continue;
    const size_t before = looped_.size();
    emit(looped_, w);
    for (size_t k = before; k < looped_.size(); ++k) loopedSlots_.push_back(looped_[k].out);
  }
  for (const std::string& name : outputs) {
    const auto found = netlist.outputs().find(name);
    outputSlots_.push_back(found == netlist.outputs().end() ? -1 : slotOf(found->second));
    if (outputSlots_.back() >= 0 && done[static_cast<size_t>(outputSlots_.back())]) {
      settleTime_ = std::max(settleTime_, settled[static_cast<size_t>(outputSlots_.back())]);
    }
  }
  // Without an x anywhere (every wire driven once, no loop, every input
  // fed) one rail is enough: low is wherever high is not.
  binary_ = looped_.empty() && xSlots_.empty() && nextSlot == static_cast<int32_t>(n);
  one_.assign(static_cast<size_t>(nextSlot) * kWords, 0);
  zero_.assign(static_cast<size_t>(nextSlot) * kWords, 0);
}

void SettledFunction::fillZero(size_t output) {
  if (!binary_) return;
  const size_t at = slotWords(outputSlots_[output]);
  for (size_t w = 0; w < kWords; ++w) zero_[at + w] = ~one_[at + w];
}

template <bool kBinary>
void SettledFunction::run(const Op& op) {
  uint64_t* __restrict one = &one_[slotWords(op.out)];
  uint64_t* __restrict zero = &zero_[slotWords(op.out)];
  const uint64_t* a1 = &one_[slotWords(op.a)];
  const uint64_t* a0 = &zero_[slotWords(op.a)];
  const uint64_t* b1 = &one_[slotWords(op.b)];
  const uint64_t* b0 = &zero_[slotWords(op.b)];
  // Each word is read into locals before it is written: a gate of a loop may
  // write the slot it reads.
  auto each = [&](auto high, auto low) {
    for (size_t w = 0; w < kWords; ++w) {
      const uint64_t x1 = a1[w], y1 = b1[w];
      if constexpr (kBinary) {
        one[w] = high(x1, ~x1, y1, ~y1);
      } else {
        const uint64_t x0 = a0[w], y0 = b0[w];
        one[w] = high(x1, x0, y1, y0);
        zero[w] = low(x1, x0, y1, y0);
      }
    }
  };
  const auto andHigh = [](uint64_t x1, uint64_t, uint64_t y1, uint64_t) { return x1 & y1; };
  const auto andLow = [](uint64_t, uint64_t x0, uint64_t, uint64_t y0) { return x0 | y0; };
  const auto orHigh = [](uint64_t x1, uint64_t, uint64_t y1, uint64_t) { return x1 | y1; };
  const auto orLow = [](uint64_t, uint64_t x0, uint64_t, uint64_t y0) { return x0 & y0; };
  const auto xorHigh = [](uint64_t x1, uint64_t x0, uint64_t y1, uint64_t y0) {
    return (x1 & y0) | (x0 & y1);
  };
  const auto xorLow = [](uint64_t x1, uint64_t x0, uint64_t y1, uint64_t y0) {
    return (x1 & y1) | (x0 & y0);
  };
  const auto notHigh = [](uint64_t, uint64_t x0, uint64_t, uint64_t) { return x0; };
  const auto notLow = [](uint64_t x1, uint64_t, uint64_t, uint64_t) { return x1; };
  switch (op.kind) {
    case OpKind::Copy:
      each([](uint64_t x1, uint64_t, uint64_t, uint64_t) { return x1; },
           [](uint64_t, uint64_t x0, uint64_t, uint64_t) { return x0; });
      return;
    case OpKind::Agree:  // x where the drivers disagree: a is the driver, b the wire
      each([](uint64_t x1, uint64_t, uint64_t y1, uint64_t) { return x1 & y1; },
           [](uint64_t, uint64_t x0, uint64_t, uint64_t y0) { return x0 & y0; });
      return;
    case OpKind::Gate: break;
  }
  switch (op.type) {
    case AND: each(andHigh, andLow); return;
    case NAND: each(andLow, andHigh); return;
    case OR: each(orHigh, orLow); return;
    case NOR: each(orLow, orHigh); return;
    case XOR: each(xorHigh, xorLow); return;
    case XNOR: each(xorLow, xorHigh); return;
    default: each(notHigh, notLow); return;
  }
}

void SettledFunction::evaluate(std::span<const uint64_t> words) {
  for (size_t k = 0; k < inputSlots_.size(); ++k) {
    if (inputSlots_[k] < 0) continue;
    const size_t at = slotWords(inputSlots_[k]);
    for (size_t w = 0; w < kWords; ++w) {
      one_[at + w] = words[k * kWords + w];
      if (!binary_) zero_[at + w] = ~words[k * kWords + w];
    }
  }
  for (const int32_t slot : xSlots_) {
    std::fill_n(&one_[slotWords(slot)], kWords, 0);
    std::fill_n(&zero_[slotWords(slot)], kWords, 0);
  }
  if (binary_) {
    for (const Op& op : ordered_) run<true>(op);
    return;
  }
  for (const Op& op : ordered_) run<false>(op);
  if (looped_.empty()) return;
  for (const int32_t slot : loopedSlots_) {
    std::fill_n(&one_[slotWords(slot)], kWords, 0);
    std::fill_n(&zero_[slotWords(slot)], kWords, 0);
  }
  // From x up: each round can only make an x known, so it ends within one
  // round for each written slot, and one more to see nothing change.
  std::vector<uint64_t> before(loopedSlots_.size() * 2 * kWords);
  for (size_t round = 0; round <= loopedSlots_.size(); ++round) {
    for (size_t i = 0; i < loopedSlots_.size(); ++i) {
      std::copy_n(&one_[slotWords(loopedSlots_[i])], kWords, &before[2 * i * kWords]);
      std::copy_n(&zero_[slotWords(loopedSlots_[i])], kWords, &before[(2 * i + 1) * kWords]);
    }
    for (const Op& op : looped_) run<false>(op);
    bool changed = false;
    for (size_t i = 0; i < loopedSlots_.size() && !changed; ++i) {
      changed = !std::equal(&before[2 * i * kWords], &before[(2 * i + 1) * kWords],
                            &one_[slotWords(loopedSlots_[i])]) ||
                !std::equal(&before[(2 * i + 1) * kWords], &before[(2 * i + 2) * kWords],
                            &zero_[slotWords(loopedSlots_[i])]);
    }
    if (!changed) return;
  }
}

bool readEquivalenceReference(const std::string& fileName, EquivalenceReference& reference,
                              std::string& error) {
  std::string text;
  std::ostringstream messages;
  if (!readTextFile(fileName, text, messages) ||
      !parseCircuit(text, fileName, reference.netlist, messages)) {
    error = messages.str();
    while (!error.empty() && error.back() == '\n') error.pop_back();
    error = error.substr(error.rfind('\n') == std::string::npos ? 0 : error.rfind('\n') + 1);
    return false;
  }
  reference.fileName = fileName;
  reference.inputs = namesOf(reference.netlist.inputs());
  reference.outputs = namesOf(reference.netlist.outputs());
  if (reference.outputs.empty()) {
    error = printableString(fileName) + ": the reference has no OUTPUT to compare";
    return false;
  }
  return true;
}

namespace {

// splitmix64: the same random vectors on every machine for a seed.
uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

char laneValue(const uint64_t* one, const uint64_t* zero, size_t word, int lane) {
  if ((one[word] >> lane) & 1) return '1';
  if ((zero[word] >> lane) & 1) return '0';
  return 'x';
}

// How one output of the circuit compares.
struct OutputDifference {
  int64_t vectors = 0;  // on which it differs
  std::string inputs;   // at the first: "A=1 B=0"
  char got = 'x';
  char expected = 'x';
};

// The input vectors, kWords words of each input at a time: every vector in
// counting order (the first input the most significant bit), or random ones.
class Vectors {
 public:
  Vectors(size_t inputs, const EquivalenceSettings& settings)
      : inputs_(inputs),
        exhaustive_(inputs <= static_cast<size_t>(settings.exhaustiveInputs)),
        count_(exhaustive_ ? uint64_t{1} << inputs : static_cast<uint64_t>(settings.vectors)),
        state_(settings.seed),
        words_(inputs * SettledFunction::kWords) {}
  bool exhaustive() const { return exhaustive_; }
  uint64_t count() const { return count_; }
  uint64_t words() const { return (count_ + 63) / 64; }
  // The words from word `first` on; call with first = 0, kWords, 2 kWords...
  std::span<const uint64_t> at(uint64_t first) {
    constexpr size_t W = SettledFunction::kWords;
    constexpr uint64_t kPatterns[6] = {0xaaaaaaaaaaaaaaaaULL, 0xccccccccccccccccULL,
                                       0xf0f0f0f0f0f0f0f0ULL, 0xff00ff00ff00ff00ULL,
                                       0xffff0000ffff0000ULL, 0xffffffff00000000ULL};
    for (size_t k = 0; k < inputs_; ++k) {
      const size_t bit = inputs_ - 1 - k;
      for (size_t w = 0; w < W; ++w) {
        const uint64_t word = first + w;
        words_[k * W + w] = !exhaustive_ ? nextRandom(state_)
                            : bit < 6    ? kPatterns[bit]
                                         : (((word << 6) >> bit) & 1 ? ~uint64_t{0} : 0);
      }
    }
    return words_;
  }

 private:
  size_t inputs_;
  bool exhaustive_;
  uint64_t count_;
  uint64_t state_;
  std::vector<uint64_t> words_;
};

std::string withCommas(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace

void cacheReference(EquivalenceReference& reference, const EquivalenceSettings& settings,
                    size_t maxBytes) {
  constexpr size_t W = SettledFunction::kWords;
  Vectors vectors(reference.inputs.size(), settings);
  const size_t evaluations = static_cast<size_t>((vectors.words() + W - 1) / W);
  const size_t outputs = reference.outputs.size();
  if (evaluations * outputs * 2 * W * sizeof(uint64_t) > maxBytes) return;
  SettledFunction function(reference.netlist, reference.inputs, reference.outputs);
  std::vector<uint64_t> cache(evaluations * outputs * 2 * W);
  for (size_t e = 0; e < evaluations; ++e) {
    function.evaluate(vectors.at(e * W));
    for (size_t o = 0; o < outputs; ++o) {
      function.fillZero(o);
      uint64_t* to = &cache[(e * outputs + o) * 2 * W];
      std::copy_n(function.one(o), W, to);
      std::copy_n(function.zero(o), W, to + W);
    }
  }
  reference.cache = std::move(cache);
}

CircuitResult compareFunction(const EquivalenceReference& reference, const Netlist& netlist,
                              std::string_view circuitName, const EquivalenceSettings& settings) {
  constexpr size_t W = SettledFunction::kWords;
  const std::vector<std::string>& inputs = reference.inputs;
  const std::vector<std::string>& outputs = reference.outputs;
  SettledFunction expected(reference.netlist, inputs, outputs);
  SettledFunction got(netlist, inputs, outputs);
  // Both without x: the high rails alone tell a difference (a cached
  // reference has both).
  const bool binary = expected.binary() && got.binary();
  const size_t n = inputs.size();
  Vectors vectorSource(n, settings);
  const bool exhaustive = vectorSource.exhaustive();
  const uint64_t vectors = vectorSource.count();
  const uint64_t totalWords = vectorSource.words();
  const bool cached = !reference.cache.empty();
  std::vector<OutputDifference> differences(outputs.size());
  std::string counterexample;
  std::vector<char> counterexampleInputs;
  uint64_t counterexampleVector = UINT64_MAX;
  for (uint64_t first = 0; first < totalWords; first += W) {
    const std::span<const uint64_t> words = vectorSource.at(first);
    if (!cached) expected.evaluate(words);
    got.evaluate(words);
    const size_t evaluation = static_cast<size_t>(first / W);
    for (size_t o = 0; o < outputs.size(); ++o) {
      if (!got.has(o)) continue;
      if (!binary) {
        if (!cached) expected.fillZero(o);
        got.fillZero(o);
      }
      const uint64_t* e1 = cached ? &reference.cache[(evaluation * outputs.size() + o) * 2 * W]
                                  : expected.one(o);
      const uint64_t* e0 = cached ? e1 + W : expected.zero(o);
      const uint64_t* g1 = got.one(o);
      const uint64_t* g0 = got.zero(o);
      for (size_t w = 0; w < W && first + w < totalWords; ++w) {
        const uint64_t index = (first + w) * 64;
        const uint64_t lanes = vectors - index >= 64 ? ~uint64_t{0}
                                                     : (uint64_t{1} << (vectors - index)) - 1;
        const uint64_t differ = (binary ? e1[w] ^ g1[w] : (e1[w] ^ g1[w]) | (e0[w] ^ g0[w])) & lanes;
        if (differ == 0) continue;
        if (binary) {
          if (!cached) expected.fillZero(o);
          got.fillZero(o);
        }
        OutputDifference& difference = differences[o];
        if (difference.vectors == 0) {
          const int lane = std::countr_zero(differ);
          std::string shown;
          std::vector<char> values;
          for (size_t k = 0; k < n; ++k) {
            values.push_back((words[k * W + w] >> lane) & 1 ? '1' : '0');
            if (k > 0) shown.push_back(' ');
            appendPrintable(shown, inputs[k]);
            shown.append("=").push_back(values.back());
          }
          difference.inputs = std::move(shown);
          difference.got = laneValue(g1, g0, w, lane);
          difference.expected = laneValue(e1, e0, w, lane);
          if (index + static_cast<uint64_t>(lane) < counterexampleVector) {
            counterexampleVector = index + static_cast<uint64_t>(lane);
            counterexampleInputs = std::move(values);
          }
        }
        difference.vectors += std::popcount(differ);
      }
    }
  }

  CircuitResult result;
  const std::string vectorsText = withCommas(vectors);
  for (size_t o = 0; o < outputs.size(); ++o) {
    ColumnTally column;
    column.name = outputs[o];
    std::string name = printableString(outputs[o]);
    if (!got.has(o)) {
      column.problem = printableString(circuitName) + " has no output " + name +
                       "; the reference " + printableString(fileNameOf(reference.fileName)) +
                       " has it";
    } else if (differences[o].vectors > 0) {
      const OutputDifference& d = differences[o];
      column.problem = name + " differs from the reference in " + withCommas(static_cast<uint64_t>(d.vectors)) +
                       " of " + vectorsText + " input vectors; the first: " + d.inputs + " gives " +
                       name + " " + d.got + ", the reference " + d.expected;
    }
    ++(column.problem.empty() ? column.passed : column.failed);
    ++(column.problem.empty() ? result.passed : result.failed);
    if (!column.problem.empty()) result.problems.push_back(column.problem);
    result.columns.push_back(std::move(column));
  }
  for (const auto& [name, wire] : netlist.inputs()) {
    if (!reference.netlist.inputs().contains(name)) {
      result.notes.push_back("input " + printableString(name) +
                             " is no input of the reference: it is held at x");
    }
  }
  result.notes.push_back(
      exhaustive ? "compared on every one of the " + vectorsText + " input vectors of " +
                       std::to_string(n) + (n == 1 ? " input" : " inputs")
                 : "compared on " + vectorsText + " random input vectors of 2^" + std::to_string(n) +
                       " (seed " + std::to_string(settings.seed) + "): not a proof");
  result.status = result.failed == 0 ? CircuitStatus::Passed : CircuitStatus::Failed;
  if (counterexampleVector == UINT64_MAX) return result;

  // The first vector as a stimulus, and the reference's outputs for it at a
  // time when both circuits have settled.
  std::string stimulus = "time value\n";
  for (size_t k = 0; k < n; ++k) {
    stimulus.append("INPUT ").append(inputs[k]).append(" 0 ").push_back(counterexampleInputs[k]);
    stimulus.push_back('\n');
  }
  std::vector<uint64_t> one(n * W, 0);
  for (size_t k = 0; k < n; ++k) one[k * W] = counterexampleInputs[k] == '1' ? 1 : 0;
  expected.evaluate(one);
  got.evaluate(one);
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (got.has(o)) expected.fillZero(o);
  }
  const int64_t time = std::max(expected.settleTime(), got.settleTime());
  std::string table = "time";
  std::string row = std::to_string(time);
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (!got.has(o) || outputs[o].find('#') != std::string::npos || outputs[o] == "time") continue;
    table.append(" ").append(outputs[o]);
    row.append(" ").push_back(laneValue(expected.one(o), expected.zero(o), 0, 0));
  }
  table.append("\n").append(row).push_back('\n');
  result.counterexample = std::move(stimulus);
  result.counterexampleTable = std::move(table);
  return result;
}
