#include "netlist/netlist.h"

#include <algorithm>
#include <new>

#include "netlist/parallel.h"

void Netlist::createWire(int32_t number, std::string_view name) {
  if (number < 0) return;
  const auto index = static_cast<size_t>(number);
  uint32_t* slot;
  if (index < slots_.size()) {
    if ((slots_[index] >> kStateShift) != EMPTY) return;
    slot = &slots_[index];
  } else if (index < std::max(denseLimit(wires_ + 1), reservedSlots_)) {
    if (!sparse_.empty() && sparse_.contains(number)) return;
    growTable(index + 1);
    slot = &slots_[index];
  } else {
    const auto [it, created] = sparse_.try_emplace(number, 0);
    if (!created) return;
    slot = &it->second;
  }
  ++wires_;
  highest_ = std::max(highest_, number);
  if (name.empty()) {
    *slot = INTERNAL << kStateShift;
  } else {
    *slot = NAMED << kStateShift;
    names_.emplace_back(number, std::string(name));
  }
}

void Netlist::growTable(size_t size) {
  if (sparse_.empty()) {
    slots_.resize(size, EMPTY);
    return;
  }
  // Wires beyond the table move into it; growing by half at least keeps
  // the moves few.
  size = std::max(size, std::min(slots_.size() + slots_.size() / 2, denseLimit(wires_ + 1)));
  slots_.resize(size, EMPTY);
  for (auto it = sparse_.begin(); it != sparse_.end();) {
    if (static_cast<size_t>(it->first) < size) {
      slots_[static_cast<size_t>(it->first)] = it->second;
      it = sparse_.erase(it);
    } else {
      ++it;
    }
  }
}

Netlist::Slot Netlist::sparseState(int32_t number) const {
  if (!numbers_.empty()) {
    const int32_t index = sparseIndexOf(number);
    return index < 0 ? EMPTY : states_[static_cast<size_t>(index)];
  }
  const auto it = sparse_.find(number);
  return it == sparse_.end() ? EMPTY : static_cast<Slot>(it->second >> kStateShift);
}

int32_t Netlist::sparseIndexOf(int32_t number) const {
  const auto it = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  if (it == numbers_.end() || *it != number) return -1;
  return static_cast<int32_t>(it - numbers_.begin());
}

namespace {

// The first eight bytes of `name`, the first one highest, zeros after its
// end: when two names' keys differ, they are in the order of the names.
uint64_t orderKey(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return key;
}

}  // namespace

// Sorting the names once and filling the map from its end does a fraction
// of the comparisons of a search of the map for every name.
void Netlist::buildNameMap(NameList& names, NameMap& map) {
  struct Entry {
    uint64_t key;
    uint32_t order;
  };
  const bool fresh = map.empty();
  std::vector<Entry> entries(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    entries[i] = {orderKey(names[i].first), static_cast<uint32_t>(i)};
  }
  // By name, and the last one given last among equal names.
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    const int c = names[a.order].first.compare(names[b.order].first);
    return c != 0 ? c < 0 : a.order < b.order;
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool lastOfName =
        i + 1 == entries.size() || entries[i + 1].key != entries[i].key ||
        names[entries[i + 1].order].first != names[entries[i].order].first;
    if (!lastOfName) continue;
    auto& [name, number] = names[entries[i].order];
    if (fresh) {
      map.emplace_hint(map.end(), std::move(name), number);
    } else {
      map.insert_or_assign(std::move(name), number);  // names given after an earlier finish()
    }
  }
  NameList().swap(names);
}

std::string_view Netlist::wireName(int32_t number) const {
  const Slot state = number >= 0 && static_cast<size_t>(number) < slots_.size()
                         ? static_cast<Slot>(slots_[number] >> kStateShift)
                         : sparseState(number);
  if (state != NAMED) return {};
  const auto it = std::lower_bound(names_.begin(), names_.end(), number,
                                   [](const auto& entry, int32_t n) { return entry.first < n; });
  return it->second;
}

namespace {

// Gates per share below which building the fan-out on more threads does not
// pay for starting them.
constexpr size_t kGatesPerShare = size_t{1} << 16;
// Names from this many INPUT and OUTPUT lines on are sorted on a thread of
// their own.
constexpr size_t kNamesApart = 4096;

// Builds the fan-out runs: `words[i]` holds the fan-out count of the wire of
// index i (below the Slot state), `toIndex` maps a wire number to its index.
// Each wire's run starts after the runs of the wires before it; each gate is
// placed in the run of in1 and of in2, in gate order, so that every run
// lists its gates in the order of the lines. The fill moves each start on;
// then the starts move back. With `threads` above 1 the wires are cut into
// that many ranges of about as many entries, and each range is filled by a
// thread of its own that goes through all the gates and places those fed by
// its wires: each run is still filled by one thread, in gate order.
template <bool kDense, class ToIndex>
void buildFanout(const uint32_t* words, size_t wires, uint32_t countMask,
                 std::span<const Gate> gateList, ToIndex toIndex,
                 BigArray<uint32_t>& fanoutStart, BigArray<FanoutEntry>& fanoutEntries,
                 int32_t threads) {
  fanoutStart.resize(wires + 1);
  uint32_t* const start = fanoutStart.data();
  uint64_t entries = 0;
  for (size_t i = 0; i < wires; ++i) {
    start[i] = static_cast<uint32_t>(entries);
    entries += words[i] & countMask;
    if (entries > UINT32_MAX) throw std::bad_alloc();
  }
  start[wires] = static_cast<uint32_t>(entries);
  fanoutEntries.resize(entries);
  FanoutEntry* const fanout = fanoutEntries.data();
  const Gate* const gates = gateList.data();
  const size_t gateCount = gateList.size();
  const auto shares = static_cast<int32_t>(
      std::clamp<size_t>(gateCount / kGatesPerShare, 1, static_cast<size_t>(std::max(threads, 1))));
  // Share r fills the runs of the wires of index first[r] to first[r + 1] - 1.
  std::vector<size_t> first(static_cast<size_t>(shares) + 1, wires);
  for (int32_t r = 0; r < shares; ++r) {
    const uint64_t from = entries * static_cast<uint64_t>(r) / static_cast<uint64_t>(shares);
    first[static_cast<size_t>(r)] = static_cast<size_t>(std::lower_bound(start, start + wires, from) - start);
  }
  first[0] = 0;
  const auto fill = [&](int32_t r) {
    const auto low = static_cast<uint32_t>(first[static_cast<size_t>(r)]);
    const auto width = static_cast<uint32_t>(first[static_cast<size_t>(r) + 1] - low);
    const auto mine = [&](int32_t index) { return static_cast<uint32_t>(index) - low < width; };
    // The starts of the wires of gates a little ahead are fetched meanwhile.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < gateCount; ++i) {
      if constexpr (kDense) {
        if (i + kAhead < gateCount) {
          __builtin_prefetch(start + gates[i + kAhead].in1, 1);
          __builtin_prefetch(start + std::max(gates[i + kAhead].in2, 0), 1);
        }
      }
      const Gate& gate = gates[i];
      const int32_t in1 = toIndex(gate.in1);
      const bool twoWires = gate.in2 >= 0 && gate.in2 != gate.in1;
      const int32_t in2 = twoWires ? toIndex(gate.in2) : in1;
      if (mine(in1)) fanout[start[in1]++] = {toIndex(gate.out), in2, gate.delay, gate.type};
      if (twoWires && mine(in2)) fanout[start[in2]++] = {toIndex(gate.out), in1, gate.delay, gate.type};
    }
  };
  runShares(shares, fill);
  // Now start[i] is where i + 1's run starts.
  for (size_t i = wires; i > 0; --i) start[i] = start[i - 1];
  start[0] = 0;
}

}  // namespace

void Netlist::finish(int32_t threads) {
  settleGates();
  // The names and the wires touch nothing of each other's: with threads
  // and many names, the names are sorted beside the fan-out's building.
  const auto names = [this] {
    buildNameMap(inputNames_, inputs_);
    buildNameMap(outputNames_, outputs_);
    const auto byNumber = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(names_.begin(), names_.end(), byNumber)) {
      std::stable_sort(names_.begin(), names_.end(), byNumber);
    }
  };
  const auto wires = [this, threads] {
    if (slotCount() <= denseLimit(wires_)) {
      if (!sparse_.empty()) growTable(slotCount());
      slots_.resize(slotCount());
      buildFanout<true>(slots_.data(), slots_.size(), kCountMask, gates_,
                        [](int32_t wire) { return wire; }, fanoutStart_, fanout_, threads);
    } else {
      makeSparse(threads);
    }
  };
  if (threads > 1 && inputNames_.size() + outputNames_.size() >= kNamesApart) {
    runShares(2, [&](int32_t share) { share == 0 ? wires() : names(); });
  } else {
    names();
    wires();
  }
}

void Netlist::makeSparse(int32_t threads) {
  std::vector<std::pair<int32_t, uint32_t>> wires;
  wires.reserve(wires_);
  for (size_t i = 0; i < slots_.size(); ++i) {
    if ((slots_[i] >> kStateShift) != EMPTY) wires.emplace_back(static_cast<int32_t>(i), slots_[i]);
  }
  wires.insert(wires.end(), sparse_.begin(), sparse_.end());
  std::sort(wires.begin(), wires.end());
  BigArray<uint32_t>().swap(slots_);
  std::unordered_map<int32_t, uint32_t>().swap(sparse_);
  numbers_.reserve(wires.size());
  states_.reserve(wires.size());
  std::vector<uint32_t> words;
  words.reserve(wires.size());
  for (const auto& [number, word] : wires) {
    numbers_.push_back(number);
    states_.push_back(static_cast<Slot>(word >> kStateShift));
    words.push_back(word);
  }
  buildFanout<false>(words.data(), words.size(), kCountMask, gates_,
                     [this](int32_t wire) { return sparseIndexOf(wire); }, fanoutStart_, fanout_,
                     threads);
}
