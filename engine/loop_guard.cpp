#include "engine/loop_guard.h"

#include <algorithm>

#include "netlist/netlist.h"

namespace {

// Marks, in `onCycle`, every wire that lies on a cycle of the graph whose
// edges lead from each input of a zero-delay gate to its output: the wires of
// strongly connected components with more than one wire, and wires that a
// zero-delay gate feeds back to itself, by wire index. Tarjan's algorithm, without recursion
// so that long chains cannot exhaust the stack.
void markZeroDelayCycles(const Netlist& netlist, std::vector<char>& onCycle) {
  const auto n = static_cast<int32_t>(netlist.indexCount());
  std::vector<int32_t> index(netlist.indexCount(), -1);
  std::vector<int32_t> low(netlist.indexCount(), 0);
  std::vector<char> onStack(netlist.indexCount(), 0);
  std::vector<int32_t> stack;
  struct Frame {
    int32_t wire;
    size_t next;  // the next fan-out entry to follow
  };
  std::vector<Frame> frames;
  int32_t counter = 0;

  auto visit = [&](int32_t wire) {
    index[wire] = low[wire] = counter++;
    stack.push_back(wire);
    onStack[wire] = 1;
    frames.push_back({wire, 0});
  };

  for (int32_t root = 0; root < n; ++root) {
    if (!netlist.hasIndex(root) || index[root] != -1) continue;
    visit(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const int32_t from = frame.wire;
      const std::span<const FanoutEntry> fanout = netlist.fanout(from);
      if (frame.next < fanout.size()) {
        const FanoutEntry& gate = fanout[frame.next++];
        if (gate.delay != 0) continue;
        const int32_t to = gate.out;
        if (to == from) {
          onCycle[to] = 1;
        } else if (index[to] == -1) {
          visit(to);
        } else if (onStack[to]) {
          low[from] = std::min(low[from], index[to]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) {
        const int32_t parent = frames.back().wire;
        low[parent] = std::min(low[parent], low[from]);
      }
      if (low[from] != index[from]) continue;
      // `from` roots a component: everything above it on the stack.
      const auto rootPosition = std::find(stack.rbegin(), stack.rend(), from);
      const auto first = rootPosition.base() - 1;
      const bool cycle = stack.end() - first > 1;
      for (auto it = first; it != stack.end(); ++it) {
        onStack[*it] = 0;
        if (cycle) onCycle[*it] = 1;
      }
      stack.erase(first, stack.end());
    }
  }
}

}  // namespace

ZeroDelayLoopGuard::ZeroDelayLoopGuard(const Netlist& netlist) {
  if (!netlist.hasZeroDelay()) return;
  std::vector<char> onCycle(netlist.indexCount(), 0);
  markZeroDelayCycles(netlist, onCycle);
  if (std::find(onCycle.begin(), onCycle.end(), 1) == onCycle.end()) return;
  onLoop_.assign(onCycle.begin(), onCycle.end());
  loopWires_ = static_cast<int64_t>(std::count(onCycle.begin(), onCycle.end(), 1));
}

namespace {

// Arithmetic modulo the prime 2^61 - 1 for the hash of the pending events.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

uint64_t mulMod(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  uint64_t r = static_cast<uint64_t>(product & kPrime) + static_cast<uint64_t>(product >> 61);
  if (r >= kPrime) r -= kPrime;
  return r;
}

uint64_t addMod(uint64_t a, uint64_t b) {
  uint64_t r = a + b;
  if (r >= kPrime) r -= kPrime;
  return r;
}

uint64_t subMod(uint64_t a, uint64_t b) { return a >= b ? a - b : a + kPrime - b; }

uint64_t powMod(uint64_t base, uint64_t exponent) {
  uint64_t result = 1;
  for (; exponent > 0; exponent >>= 1, base = mulMod(base, base)) {
    if (exponent & 1) result = mulMod(result, base);
  }
  return result;
}

constexpr uint64_t kBase = 1000000007;
const uint64_t kBaseInverse = powMod(kBase, kPrime - 2);

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
  x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
  return x ^ (x >> 31);
}

// The hash of one pending event (its wire and value), below the prime.
uint64_t keyOf(uint32_t change) { return mix(change) % kPrime; }

}  // namespace

uint64_t ZeroDelayLoopGuard::valueKey(int32_t wire, LogicValue value) {
  return mix((static_cast<uint64_t>(wire) << 2) | static_cast<uint64_t>(value) | (uint64_t{1} << 40));
}

void ZeroDelayLoopGuard::start(uint32_t current, std::span<const StoredValue> values,
                               PendingChanges pending) {
  watching_ = true;
  valueHash_ = 0;
  pendingHash_ = 0;
  headPower_ = 1;
  headInverse_ = 1;
  tailPower_ = 1;
  pendingCount_ = 0;
  pushed(current);
  scratch_.clear();
  pending.appendTo(scratch_);
  for (const uint32_t change : scratch_) pushed(change);
  values_ = values;
  pending_ = pending;
  if (touched_.size() != (values.size() + 63) / 64) touched_.assign((values.size() + 63) / 64, 0);
  changedWires_.clear();
  startValues_.clear();
  savedValues_.clear();
  power_ = kFirstPower;
  distance_ = 0;
  saved_ = false;
}

void ZeroDelayLoopGuard::stopWatching() {
  watching_ = false;
  for (const int32_t wire : changedWires_) touched_[wire / 64] &= ~(uint64_t{1} << (wire % 64));
  changedWires_.clear();
  startValues_.clear();
}

void ZeroDelayLoopGuard::changed(int32_t wire, LogicValue from, LogicValue to) {
  valueHash_ ^= valueKey(wire, from) ^ valueKey(wire, to);
  uint64_t& bits = touched_[wire / 64];
  const uint64_t bit = uint64_t{1} << (wire % 64);
  if ((bits & bit) != 0) return;
  bits |= bit;
  changedWires_.push_back(wire);
  startValues_.push_back(stored(from));
}

void ZeroDelayLoopGuard::pushed(uint32_t change) {
  pendingHash_ = addMod(pendingHash_, mulMod(keyOf(change), tailPower_));
  tailPower_ = mulMod(tailPower_, kBase);
  ++pendingCount_;
}

bool ZeroDelayLoopGuard::step(uint32_t current) {
  // The state is every wire's value and the events pending at this time,
  // `current` first. Its hash: the values' XOR of keys, and the pending
  // events' polynomial, scaled so that it does not depend on how many
  // events have gone before.
  const uint64_t hash = valueHash_ ^ mulMod(pendingHash_, headInverse_) ^ mix(pendingCount_);
  bool repeated = false;
  if (saved_ && hash == savedHash_) repeated = sameAsSaved(current);
  if (repeated) {
    period_ = distance_;
  } else if (!saved_ || distance_ == power_) {
    save(current, hash);
  }
  ++distance_;
  // `current` is handled next: it leaves the pending events.
  pendingHash_ = subMod(pendingHash_, mulMod(keyOf(current), headPower_));
  headPower_ = mulMod(headPower_, kBase);
  headInverse_ = mulMod(headInverse_, kBaseInverse);
  --pendingCount_;
  return repeated;
}

void ZeroDelayLoopGuard::save(uint32_t current, uint64_t hash) {
  if (saved_) power_ *= 2;
  saved_ = true;
  distance_ = 0;
  savedHash_ = hash;
  // Only the wires changed since the watch began can differ from one state
  // to another: their values are the state's values.
  savedValues_.clear();
  for (const int32_t wire : changedWires_) savedValues_.push_back(values_[wire]);
  savedPending_.clear();
  savedPending_.push_back(current);
  pending_->appendTo(savedPending_);
}

bool ZeroDelayLoopGuard::sameAsSaved(uint32_t current) const {
  if (static_cast<int64_t>(savedPending_.size()) != pendingCount_ || savedPending_[0] != current) {
    return false;
  }
  // A wire first changed after the checkpoint held its value from the
  // start of the watch there.
  for (size_t k = 0; k < changedWires_.size(); ++k) {
    const StoredValue then = k < savedValues_.size() ? savedValues_[k] : startValues_[k];
    if (values_[changedWires_[k]] != then) return false;
  }
  scratch_.clear();
  pending_->appendTo(scratch_);
  return std::equal(scratch_.begin(), scratch_.end(), savedPending_.begin() + 1, savedPending_.end());
}
