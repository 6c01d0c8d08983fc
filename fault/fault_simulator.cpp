// The fast fault simulators: parallel patterns with single fault propagation
// for combinational circuits, parallel faults cycle by cycle for sequential
// ones.

#include "fault/fault_simulator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <numeric>
#include <thread>

#include "fault/logic_words.h"

namespace {

using fault_words::Binary;
using fault_words::Ternary;
using fault_words::Wide;

// Runs work(t) for t = 0 .. threads - 1, on that many threads (the caller's
// among them).
template <class Work>
void onThreads(int32_t threads, Work work) {
  if (threads <= 1) {
    work(0);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads - 1));
  for (int32_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& thread : pool) thread.join();
}

int firstBit(Wide v) {
  for (int w = 0; w < fault_words::kWideWords; ++w) {
    if (v[w] != 0) return w * 64 + std::countr_zero(v[w]);
  }
  return -1;
}

int popcount(Wide v) {
  int count = 0;
  for (int w = 0; w < fault_words::kWideWords; ++w) count += std::popcount(v[w]);
  return count;
}

// Records what a block of patterns (or a cycle) found for one fault.
void record(FaultOutcome& outcome, uint64_t detections, int64_t firstDetection, bool possibly,
            int64_t firstPossible) {
  if (detections > 0) {
    if (outcome.status != FaultOutcome::DETECTED) {
      outcome.status = FaultOutcome::DETECTED;
      outcome.first = firstDetection;
    }
    outcome.detections += detections;
  } else if (possibly && outcome.status == FaultOutcome::UNDETECTED) {
    outcome.status = FaultOutcome::POSSIBLY_DETECTED;
    outcome.first = firstPossible;
  }
}

// The nodes waiting to be evaluated, a bit each, taken in the order of
// their numbers: the order of levels, in which every node comes after its
// inputs. A node evaluated may add its readers, which come later.
class PendingNodes {
 public:
  explicit PendingNodes(size_t nodes) : words_((nodes + 63) / 64, 0) {}

  void add(uint32_t n) {
    const size_t w = n >> 6;
    words_[w] |= uint64_t{1} << (n & 63);
    low_ = std::min(low_, w);
    high_ = std::max(high_, w);
  }

  // Calls evaluate(n) for every node waiting, in order, until none is left.
  template <class Evaluate>
  void drain(Evaluate evaluate) {
    for (size_t w = low_; w <= high_; ++w) {
      for (uint64_t word; (word = words_[w]) != 0;) {
        words_[w] = word & (word - 1);
        evaluate(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
      }
    }
    low_ = SIZE_MAX;
    high_ = 0;
  }

 private:
  std::vector<uint64_t> words_;
  size_t low_ = SIZE_MAX;
  size_t high_ = 0;
};

// ---- Combinational: parallel patterns, single fault propagation ----

// The patterns of one block, 256 at a time, through the good circuit and
// then each fault's cone. One a thread.
template <class L>
class PatternBlocks {
 public:
  using T = typename L::T;

  PatternBlocks(const FaultCircuit& circuit, const PatternSet& patterns, bool drop)
      : drop_(drop),
        circuit_(circuit),
        patterns_(patterns),
        nodes_(circuit.nodes()),
        inputs_(circuit.inputs().data()),
        fanout_(circuit.fanout().data()),
        good_(nodes_.size()),
        bad_(nodes_.size()),
        badMark_(nodes_.size(), 0),
        isOutput_(nodes_.size(), 0),
        pending_(nodes_.size()) {
    for (const uint32_t o : circuit.outputs()) isOutput_[o] = 1;
  }

  uint64_t blockCount() const { return (patterns_.count() + 255) / 256; }

  // The good circuit under block `block`.
  void simulateGood(uint64_t block) {
    base_ = block * 256;
    const std::span<const uint32_t> inputs = circuit_.patternInputs();
    for (int w = 0; w < fault_words::kWideWords; ++w) {
      const uint64_t g = block * 4 + static_cast<uint64_t>(w);
      const uint64_t left = g * 64 < patterns_.count() ? patterns_.count() - g * 64 : 0;
      valid_[w] = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
      for (size_t i = 0; i < inputs.size(); ++i) {
        uint64_t ones = 0;
        uint64_t zeros = 0;
        if (left > 0) patterns_.group(g, i, ones, zeros);
        set(good_[inputs[i]], w, ones, zeros);
      }
    }
    const Wide all = fault_words::splat(~uint64_t{0});
    for (size_t n = 0; n < nodes_.size(); ++n) {
      const SimNode& node = nodes_[n];
      if (node.op == Op::INPUT) continue;
      good_[n] = fault_words::evaluate<L>(circuit_, node, all,
                                          [&](uint32_t k) { return good_[inputs_[k]]; });
    }
  }

  // One fault under the block simulated last: records into `outcome`.
  void simulateFault(const Injection& injection, int value, FaultOutcome& outcome) {
    ++epoch_;
    detected_ = Wide{};
    possibly_ = Wide{};
    const Wide all = fault_words::splat(~uint64_t{0});
    const T stuck = L::constant(value, all);
    switch (injection.kind) {
      case Injection::STEM:
        if (!L::same(stuck, good_[injection.node])) setBad(injection.node, stuck);
        break;
      case Injection::PIN: {
        const uint32_t n = injection.node;
        const T v = fault_words::evaluate<L>(circuit_, nodes_[n], all, [&](uint32_t k) {
          return k == injection.index ? stuck : good_[inputs_[k]];
        });
        if (!L::same(v, good_[n])) setBad(n, v);
        break;
      }
      case Injection::OUTPUT:
        observe(good_[injection.node], stuck);
        break;
      default:
        break;  // storage pins: none in a combinational circuit
    }
    pending_.drain([&](uint32_t n) {
      const T v = fault_words::evaluate<L>(circuit_, nodes_[n], all, [&](uint32_t k) {
        const uint32_t input = inputs_[k];
        return badMark_[input] == epoch_ ? bad_[input] : good_[input];
      });
      if (!L::same(v, good_[n])) setBad(n, v);
    });
    const Wide detected = detected_ & valid_;
    const Wide possibly = possibly_ & valid_;
    const int first = firstBit(detected);
    const int firstPossible = firstBit(possibly);
    const uint64_t detections = first < 0 ? 0 : drop_ ? 1 : static_cast<uint64_t>(popcount(detected));
    record(outcome, detections,
           static_cast<int64_t>(base_) + first, firstPossible >= 0,
           static_cast<int64_t>(base_) + firstPossible);
  }

 private:
  static void set(typename Binary<Wide>::T& value, int w, uint64_t ones, uint64_t) {
    value.v[w] = ones;
  }
  static void set(typename Ternary<Wide>::T& value, int w, uint64_t ones, uint64_t zeros) {
    value.one[w] = ones;
    value.zero[w] = zeros;
  }

  void observe(const T& good, const T& bad) {
    detected_ |= L::detects(good, bad);
    possibly_ |= L::possibly(good, bad);
  }

  void setBad(uint32_t n, const T& v) {
    bad_[n] = v;
    badMark_[n] = epoch_;
    if (isOutput_[n]) observe(good_[n], v);
    const SimNode& node = nodes_[n];
    for (uint32_t k = node.firstOut; k < node.firstOut + node.outCount; ++k) {
      pending_.add(fanout_[k]);
    }
  }

  bool drop_;
  const FaultCircuit& circuit_;
  const PatternSet& patterns_;
  std::span<const SimNode> nodes_;
  const uint32_t* inputs_;  // circuit_.inputs(), circuit_.fanout()
  const uint32_t* fanout_;
  std::vector<T> good_;
  std::vector<T> bad_;
  std::vector<uint32_t> badMark_;  // epoch_ where bad_ holds the faulty value
  std::vector<uint8_t> isOutput_;
  PendingNodes pending_;
  uint32_t epoch_ = 0;
  uint64_t base_ = 0;
  Wide valid_{};
  Wide detected_{};
  Wide possibly_{};
};

template <class L>
void simulateCombinational(const FaultCircuit& circuit, std::span<const Fault> faults,
                           const PatternSet& patterns, const FaultSimulation& settings,
                           std::vector<FaultOutcome>& outcomes) {
  std::vector<Injection> injections;
  injections.reserve(faults.size());
  for (const Fault& fault : faults) injections.push_back(circuit.injection(fault.line));
  const auto threads = static_cast<int32_t>(
      std::clamp<size_t>(static_cast<size_t>(std::max(settings.threads, 1)), 1,
                         std::max<size_t>(faults.size() / 64, 1)));
  onThreads(threads, [&](int32_t t) {
    PatternBlocks<L> blocks(circuit, patterns, settings.drop);
    std::vector<uint32_t> alive;
    for (size_t f = static_cast<size_t>(t); f < faults.size(); f += static_cast<size_t>(threads)) {
      alive.push_back(static_cast<uint32_t>(f));
    }
    for (uint64_t b = 0; b < blocks.blockCount() && !alive.empty(); ++b) {
      blocks.simulateGood(b);
      for (const uint32_t f : alive) blocks.simulateFault(injections[f], faults[f].value, outcomes[f]);
      if (settings.drop) {
        std::erase_if(alive, [&](uint32_t f) { return outcomes[f].status == FaultOutcome::DETECTED; });
      }
    }
  });
}

// ---- Sequential: parallel faults, cycle by cycle ----

// A bit a faulty circuit: 64 of them in a group. (Groups of 256, on the
// vector units, were slower on s38417: the faulty circuits of a wider group
// differ from the good one in more places.)
using Mask = uint64_t;
using Lane = Ternary<Mask>;
using LaneValue = Lane::T;
constexpr size_t kGroupFaults = 64;

LaneValue broadcast(uint8_t value) {
  return {value == 1 ? ~Mask{0} : 0, value == 0 ? ~Mask{0} : 0};
}

Mask bitMask(size_t b) { return Mask{1} << b; }
bool hasBit(Mask mask, size_t b) { return (mask >> b & 1) != 0; }
template <class F>
void forEachBit(Mask mask, F f) {
  for (; mask != 0; mask &= mask - 1) f(static_cast<size_t>(std::countr_zero(mask)));
}

// A storage element whose state differs from the good one in some faulty
// circuit of a group: its state in each.
struct StateDifference {
  uint32_t storage;
  LaneValue value;
};

// Up to kGroupFaults faults simulated together, bit b for fault faults[b].
struct FaultGroup {
  std::vector<uint32_t> faults;
  Mask alive{};
  std::vector<StateDifference> differences;
};

// The good circuit over a segment of cycles: each node's value and each
// storage element's next state, cycle by cycle.
struct GoodSegment {
  uint64_t first = 0;   // the segment's first cycle
  uint32_t cycles = 0;
  std::vector<uint8_t> values;  // cycle * nodes + node
  std::vector<uint8_t> next;    // cycle * storages + storage
};

// One thread's view of a group's faulty circuits through the cycles of a
// segment.
class CycleWorker {
 public:
  CycleWorker(const FaultCircuit& circuit, std::span<const Fault> faults,
              std::span<const Injection> injections)
      : circuit_(circuit),
        faults_(faults),
        injections_(injections),
        nodes_(circuit.nodes()),
        inputs_(circuit.inputs().data()),
        fanout_(circuit.fanout().data()),
        bad_(nodes_.size()),
        badMark_(nodes_.size(), 0),
        stem_(nodes_.size()),
        forced_(nodes_.size(), 0),
        pin_(circuit.inputs().size()),
        output_(circuit.outputs().size()),
        storagePin_(circuit.storages().size() * 3),
        storageMark_(circuit.storages().size(), 0),
        reads_(nodes_.size(), 0),
        pending_(nodes_.size()) {
    for (const uint32_t o : circuit.outputs()) reads_[o] |= kOutput;
    for (uint32_t n = 0; n < nodes_.size(); ++n) {
      if (!circuit.storageUsers(n).empty()) reads_[n] |= kStorage;
    }
  }

  // Simulates `group` through the cycles of `good`, recording detections
  // into `outcomes`; with `drop`, a detected fault's bit stops.
  void run(FaultGroup& group, const GoodSegment& good, bool drop,
           std::vector<FaultOutcome>& outcomes) {
    place(group);
    const size_t nodeCount = nodes_.size();
    const size_t storageCount = circuit_.storages().size();
    for (uint32_t c = 0; c < good.cycles && fault_words::any(group.alive); ++c) {
      goodValues_ = good.values.data() + c * nodeCount;
      ++epoch_;
      alive_ = group.alive;
      touchedOutputs_.clear();
      for (const StateDifference& d : group.differences) {
        setBad(circuit_.storages()[d.storage].state, d.value);
      }
      for (const uint32_t n : forcedNodes_) pending_.add(n);
      pending_.drain([&](uint32_t n) { settle(n); });
      // The outputs.
      Mask detected{};
      Mask possibly{};
      for (const uint32_t o : forcedOutputs_) touchedOutputs_.push_back(o);
      for (const uint32_t o : touchedOutputs_) {
        const uint32_t n = circuit_.outputs()[o];
        const LaneValue g = broadcast(goodValues_[n]);
        LaneValue b = value(n);
        b = Lane::forced(b, output_[o].zero, 0);
        b = Lane::forced(b, output_[o].one, 1);
        detected |= Lane::detects(g, b);
        possibly |= Lane::possibly(g, b);
      }
      detected &= group.alive;
      possibly &= group.alive;
      const auto cycle = static_cast<int64_t>(good.first + c);
      forEachBit(detected | possibly, [&](size_t b) {
        record(outcomes[group.faults[b]], hasBit(detected, b) ? 1 : 0, cycle, hasBit(possibly, b),
               cycle);
      });
      if (drop) group.alive &= ~detected;
      // The next states.
      const uint8_t* goodNext = good.next.data() + c * storageCount;
      ++storageEpoch_;
      updates_.clear();
      for (const StateDifference& d : group.differences) want(d.storage);
      for (const uint32_t k : forcedStorages_) want(k);
      for (const uint32_t n : touched_) {
        for (const uint32_t k : circuit_.storageUsers(n)) want(k);
      }
      touched_.clear();
      group.differences.clear();
      for (const uint32_t k : updates_) {
        const LaneValue g = broadcast(goodNext[k]);
        const LaneValue v = Lane::blend(g, nextState(k), group.alive);
        if (!Lane::same(v, g)) group.differences.push_back({k, v});
      }
      std::sort(group.differences.begin(), group.differences.end(),
                [](const StateDifference& a, const StateDifference& b) { return a.storage < b.storage; });
    }
    clear();
  }

 private:
  struct Force {
    Mask zero{};  // bits stuck at 0
    Mask one{};   // bits stuck at 1
  };

  // Sets the forces of the group's faults.
  void place(const FaultGroup& group) {
    for (size_t b = 0; b < group.faults.size(); ++b) {
      if (!hasBit(group.alive, b)) continue;
      const Mask bit = bitMask(b);
      const Injection& injection = injections_[group.faults[b]];
      const int value = faults_[group.faults[b]].value;
      Force* force = nullptr;
      switch (injection.kind) {
        case Injection::STEM:
          force = &stem_[injection.node];
          forced_[injection.node] |= kStemForced;
          forcedNodes_.push_back(injection.node);
          break;
        case Injection::PIN:
          force = &pin_[injection.index];
          forcedPins_.push_back(injection.index);
          forced_[injection.node] |= kPinForced;
          forcedNodes_.push_back(injection.node);
          break;
        case Injection::OUTPUT:
          force = &output_[injection.index];
          forcedOutputs_.push_back(injection.index);
          break;
        case Injection::STORAGE_D:
        case Injection::STORAGE_SET:
        case Injection::STORAGE_RESET: {
          const uint32_t slot = injection.index * 3 + (injection.kind - Injection::STORAGE_D);
          force = &storagePin_[slot];
          forcedStorages_.push_back(injection.index);
          forcedSlots_.push_back(slot);
          if (injection.kind != Injection::STORAGE_D) {
            // The set or reset acts in the cycle too, through the HOLD node.
            const SimStorage& storage = circuit_.storages()[injection.index];
            const SimNode& hold = nodes_[storage.hold];
            const uint32_t pin = hold.firstIn + (injection.kind == Injection::STORAGE_SET
                                                      ? 1
                                                      : hold.inCount - 1);
            (value ? pin_[pin].one : pin_[pin].zero) |= bit;
            forcedPins_.push_back(pin);
            forced_[storage.hold] |= kPinForced;
            forcedNodes_.push_back(storage.hold);
          }
          break;
        }
      }
      (value ? force->one : force->zero) |= bit;
    }
    const auto unique = [](std::vector<uint32_t>& list) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    unique(forcedNodes_);
    unique(forcedOutputs_);
    unique(forcedStorages_);
  }

  void clear() {
    for (const uint32_t n : forcedNodes_) stem_[n] = {}, forced_[n] = 0;
    for (const uint32_t k : forcedPins_) pin_[k] = {};
    for (const uint32_t o : forcedOutputs_) output_[o] = {};
    for (const uint32_t s : forcedSlots_) storagePin_[s] = {};
    forcedNodes_.clear();
    forcedPins_.clear();
    forcedOutputs_.clear();
    forcedStorages_.clear();
    forcedSlots_.clear();
  }

  LaneValue value(uint32_t n) const {
    return badMark_[n] == epoch_ ? bad_[n] : broadcast(goodValues_[n]);
  }

  LaneValue forcedInput(uint32_t k) const {
    const Force& force = pin_[k];
    return Lane::forced(Lane::forced(value(inputs_[k]), force.zero, 0), force.one, 1);
  }

  // Evaluates a queued node in the faulty circuits.
  void settle(uint32_t n) {
    const SimNode& node = nodes_[n];
    LaneValue v;
    if (node.op == Op::INPUT || node.op == Op::STATE) {
      v = value(n);
    } else {
      const Mask all = ~Mask{0};
      if (forced_[n] & kPinForced) {
        v = fault_words::evaluate<Lane>(circuit_, node, all,
                                        [&](uint32_t k) { return forcedInput(k); });
      } else {
        v = fault_words::evaluate<Lane>(circuit_, node, all,
                                        [&](uint32_t k) { return value(inputs_[k]); });
      }
    }
    const LaneValue g = broadcast(goodValues_[n]);
    if (forced_[n]) {
      // Only a fault's own site makes a difference that is not in its
      // inputs: the faults dropped leave the good value there.
      const Force& force = stem_[n];
      v = Lane::blend(g, Lane::forced(Lane::forced(v, force.zero, 0), force.one, 1), alive_);
    }
    if (Lane::same(v, g)) {
      if (badMark_[n] == epoch_) badMark_[n] = 0;  // a state difference that a force undid
      return;
    }
    setBad(n, v);
  }

  void setBad(uint32_t n, const LaneValue& v) {
    if (badMark_[n] != epoch_ && (reads_[n] & kStorage)) touched_.push_back(n);
    bad_[n] = v;
    badMark_[n] = epoch_;
    if (reads_[n] & kOutput) touchedOutputs_.push_back(outputIndexOf(n));
    const SimNode& node = nodes_[n];
    for (uint32_t k = node.firstOut; k < node.firstOut + node.outCount; ++k) {
      pending_.add(fanout_[k]);
    }
  }

  uint32_t outputIndexOf(uint32_t n) {
    if (outputIndex_.empty()) {
      outputIndex_.assign(nodes_.size(), 0);
      for (uint32_t o = 0; o < circuit_.outputs().size(); ++o) outputIndex_[circuit_.outputs()[o]] = o;
    }
    return outputIndex_[n];
  }

  void want(uint32_t k) {
    if (storageMark_[k] == storageEpoch_) return;
    storageMark_[k] = storageEpoch_;
    updates_.push_back(k);
  }

  LaneValue pinned(LaneValue v, uint32_t slot) const {
    const Force& force = storagePin_[slot];
    return Lane::forced(Lane::forced(v, force.zero, 0), force.one, 1);
  }

  // The next state of storage k in the faulty circuits.
  LaneValue nextState(uint32_t k) const {
    const SimStorage& storage = circuit_.storages()[k];
    const LaneValue d = pinned(value(storage.d), k * 3);
    LaneValue next = d;
    if (storage.enable >= 0) {
      LaneValue e = value(static_cast<uint32_t>(storage.enable));
      if (storage.flags & hold::ENABLE_LOW) e = Lane::notOf(e);
      const LaneValue state = value(storage.state);
      next = Lane::orOf(Lane::orOf(Lane::andOf(e, d), Lane::andOf(Lane::notOf(e), state)),
                        Lane::andOf(d, state));
    }
    if (storage.set >= 0) {
      LaneValue s = pinned(value(static_cast<uint32_t>(storage.set)), k * 3 + 1);
      if (storage.flags & hold::SET_LOW) s = Lane::notOf(s);
      next = Lane::orOf(next, s);
    }
    if (storage.reset >= 0) {
      LaneValue r = pinned(value(static_cast<uint32_t>(storage.reset)), k * 3 + 2);
      if (!(storage.flags & hold::RESET_LOW)) r = Lane::notOf(r);
      next = Lane::andOf(next, r);
    }
    return next;
  }

  const FaultCircuit& circuit_;
  std::span<const Fault> faults_;
  std::span<const Injection> injections_;
  std::span<const SimNode> nodes_;
  const uint32_t* inputs_;  // circuit_.inputs(), circuit_.fanout()
  const uint32_t* fanout_;
  std::vector<LaneValue> bad_;
  std::vector<uint32_t> badMark_;
  std::vector<Force> stem_;        // by node
  static constexpr uint8_t kStemForced = 1;  // bits of forced_
  static constexpr uint8_t kPinForced = 2;
  std::vector<uint8_t> forced_;    // by node: its value or one of its inputs is forced
  std::vector<Force> pin_;         // by index into circuit.inputs()
  std::vector<Force> output_;      // by output
  std::vector<Force> storagePin_;  // storage * 3 + (D, set, reset)
  std::vector<uint32_t> storageMark_;
  static constexpr uint8_t kOutput = 1;   // bits of reads_: a primary output
  static constexpr uint8_t kStorage = 2;  // read by a storage element
  std::vector<uint8_t> reads_;     // by node
  std::vector<uint32_t> outputIndex_;
  PendingNodes pending_;
  std::vector<uint32_t> forcedNodes_, forcedPins_, forcedOutputs_, forcedStorages_, forcedSlots_;
  std::vector<uint32_t> touched_;
  std::vector<uint32_t> touchedOutputs_;
  std::vector<uint32_t> updates_;
  const uint8_t* goodValues_ = nullptr;
  Mask alive_{};
  uint32_t epoch_ = 0;
  uint32_t storageEpoch_ = 0;
};

// Packs the faults still alive into full groups, each faulty state moving
// with its fault: the faults whose states differ from the good one first,
// by the first storage element where they differ, so that faults whose
// effects sit in the same places share a group; the others in the order
// `rank` gives. `goodState` is the good state that the next cycle starts
// from.
void regroup(std::vector<FaultGroup>& groups, const std::vector<uint8_t>& goodState,
             const std::vector<uint32_t>& rank) {
  struct Moved {
    uint32_t storage;
    bool one, zero;
  };
  struct Alive {
    uint32_t fault;
    uint32_t key;
    uint32_t first, count;  // into moved
  };
  std::vector<Moved> moved;
  std::vector<Alive> alive;
  for (const FaultGroup& group : groups) {
    for (size_t b = 0; b < group.faults.size(); ++b) {
      if (!hasBit(group.alive, b)) continue;
      Alive a{group.faults[b], UINT32_MAX, static_cast<uint32_t>(moved.size()), 0};
      for (const StateDifference& d : group.differences) {
        const uint8_t g = goodState[d.storage];
        const bool one = hasBit(d.value.one, b);
        const bool zero = hasBit(d.value.zero, b);
        if (one != (g == 1) || zero != (g == 0)) {
          moved.push_back({d.storage, one, zero});
          a.key = std::min(a.key, d.storage);
        }
      }
      a.count = static_cast<uint32_t>(moved.size()) - a.first;
      alive.push_back(a);
    }
  }
  std::sort(alive.begin(), alive.end(), [&](const Alive& a, const Alive& b) {
    return a.key != b.key ? a.key < b.key : rank[a.fault] < rank[b.fault];
  });
  std::vector<FaultGroup> packed((alive.size() + kGroupFaults - 1) / kGroupFaults);
  std::vector<std::pair<uint32_t, size_t>> placed;  // storage, bit
  std::vector<const Moved*> of;
  for (size_t g = 0; g < packed.size(); ++g) {
    FaultGroup& group = packed[g];
    placed.clear();
    of.clear();
    for (size_t i = g * kGroupFaults; i < std::min(alive.size(), (g + 1) * kGroupFaults); ++i) {
      const size_t bit = group.faults.size();
      group.faults.push_back(alive[i].fault);
      group.alive |= bitMask(bit);
      for (uint32_t m = alive[i].first; m < alive[i].first + alive[i].count; ++m) {
        placed.push_back({moved[m].storage, bit});
        of.push_back(&moved[m]);
      }
    }
    std::vector<size_t> index(placed.size());
    std::iota(index.begin(), index.end(), 0);
    std::sort(index.begin(), index.end(),
              [&](size_t a, size_t b) { return placed[a].first < placed[b].first; });
    for (size_t i = 0; i < index.size();) {
      const uint32_t storage = placed[index[i]].first;
      LaneValue v = broadcast(goodState[storage]);
      for (; i < index.size() && placed[index[i]].first == storage; ++i) {
        const Mask bit = bitMask(placed[index[i]].second);
        const Moved& m = *of[index[i]];
        v.one = m.one ? v.one | bit : v.one & ~bit;
        v.zero = m.zero ? v.zero | bit : v.zero & ~bit;
      }
      group.differences.push_back({storage, v});
    }
  }
  groups = std::move(packed);
}

// The faults in an order where those whose effects travel the same gates
// come together, for groups whose faulty circuits differ from the good one
// in the same places: each fault at its site's place in a depth-first walk
// back from the storage elements' inputs and the outputs, which visits the
// gates of one fan-in tree one after another.
std::vector<uint32_t> localOrder(const FaultCircuit& circuit,
                                 std::span<const Injection> injections) {
  const std::span<const SimNode> nodes = circuit.nodes();
  constexpr uint32_t kUnseen = UINT32_MAX;
  constexpr uint32_t kOnPath = UINT32_MAX - 1;
  std::vector<uint32_t> place(nodes.size(), kUnseen);
  uint32_t placed = 0;
  std::vector<std::pair<uint32_t, uint32_t>> path;  // node, its next input
  const auto walk = [&](uint32_t root) {
    if (place[root] != kUnseen) return;
    place[root] = kOnPath;
    path.push_back({root, 0});
    while (!path.empty()) {
      auto& [n, k] = path.back();
      if (k < nodes[n].inCount) {
        const uint32_t input = circuit.inputs()[nodes[n].firstIn + k++];
        if (place[input] == kUnseen) {
          place[input] = kOnPath;
          path.push_back({input, 0});
        }
        continue;
      }
      place[n] = placed++;
      path.pop_back();
    }
  };
  for (const SimStorage& storage : circuit.storages()) {
    walk(storage.d);
    if (storage.set >= 0) walk(static_cast<uint32_t>(storage.set));
    if (storage.reset >= 0) walk(static_cast<uint32_t>(storage.reset));
  }
  for (const uint32_t o : circuit.outputs()) walk(o);
  for (uint32_t n = 0; n < nodes.size(); ++n) walk(n);
  std::vector<uint32_t> key(injections.size());
  for (size_t f = 0; f < injections.size(); ++f) {
    const Injection& injection = injections[f];
    // A storage element's pin acts through its state.
    key[f] = place[injection.kind >= Injection::STORAGE_D
                       ? circuit.storages()[injection.index].state
                       : injection.node];
  }
  std::vector<uint32_t> order(injections.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
  return order;
}

void simulateSequential(const FaultCircuit& circuit, std::span<const Fault> faults,
                        const PatternSet& patterns, const FaultSimulation& settings,
                        std::vector<FaultOutcome>& outcomes) {
  std::vector<Injection> injections;
  injections.reserve(faults.size());
  for (const Fault& fault : faults) injections.push_back(circuit.injection(fault.line));
  const std::vector<uint32_t> order = localOrder(circuit, injections);
  std::vector<uint32_t> rank(order.size());  // by fault: its place in `order`
  std::vector<FaultGroup> groups;
  for (uint32_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = i;
    if (i % kGroupFaults == 0) groups.emplace_back();
    groups.back().faults.push_back(order[i]);
    groups.back().alive |= bitMask(i % kGroupFaults);
  }
  const int32_t threads = std::max<int32_t>(
      1, std::min<int32_t>(settings.threads, static_cast<int32_t>(groups.size())));
  std::vector<CycleWorker> workers;
  workers.reserve(static_cast<size_t>(threads));
  for (int32_t t = 0; t < threads; ++t) workers.emplace_back(circuit, faults, injections);

  const size_t nodeCount = circuit.nodes().size();
  const size_t storageCount = circuit.storages().size();
  const uint32_t segment = std::max<uint32_t>(settings.segment, 1);
  // The good circuit, a segment ahead of the faulty ones: the first thread
  // simulates the next segment before it takes groups of the current one.
  std::vector<uint8_t> values(nodeCount);
  std::vector<uint8_t> state;
  for (const SimStorage& storage : circuit.storages()) state.push_back(storage.init);
  const auto simulateGood = [&](GoodSegment& good, uint64_t first) {
    good.first = first;
    good.cycles = static_cast<uint32_t>(std::min<uint64_t>(segment, patterns.count() - first));
    good.values.resize(good.cycles * nodeCount);
    good.next.resize(good.cycles * storageCount);
    for (uint32_t c = 0; c < good.cycles; ++c) {
      evaluatePlainly(circuit, patterns, first + c, values, state);
      std::copy(values.begin(), values.end(), good.values.begin() + c * nodeCount);
      std::copy(state.begin(), state.end(), good.next.begin() + c * storageCount);
    }
  };
  GoodSegment segments[2];
  simulateGood(segments[0], 0);
  std::vector<uint8_t> segmentEnd;
  for (uint64_t first = 0, k = 0; first < patterns.count() && !groups.empty();
       first += segment, ++k) {
    const GoodSegment& good = segments[k % 2];
    segmentEnd = state;
    const uint64_t ahead = first + segment;
    std::atomic<size_t> next{0};
    onThreads(threads, [&](int32_t t) {
      if (t == 0 && ahead < patterns.count()) simulateGood(segments[(k + 1) % 2], ahead);
      for (size_t g = next++; g < groups.size(); g = next++) {
        workers[static_cast<size_t>(t)].run(groups[g], good, settings.drop, outcomes);
      }
    });
    regroup(groups, segmentEnd, rank);
  }
}

}  // namespace

std::vector<FaultOutcome> simulateFaults(const FaultCircuit& circuit, std::span<const Fault> faults,
                                         const PatternSet& patterns,
                                         const FaultSimulation& settings) {
  std::vector<FaultOutcome> outcomes(faults.size());
  if (patterns.count() == 0 || faults.empty()) return outcomes;
  if (circuit.sequential()) {
    simulateSequential(circuit, faults, patterns, settings, outcomes);
    return outcomes;
  }
  bool ternary = patterns.hasUnknown();
  for (const SimNode& node : circuit.nodes()) ternary |= node.op == Op::UNKNOWN;
  if (ternary) {
    simulateCombinational<Ternary<Wide>>(circuit, faults, patterns, settings, outcomes);
  } else {
    simulateCombinational<Binary<Wide>>(circuit, faults, patterns, settings, outcomes);
  }
  return outcomes;
}
