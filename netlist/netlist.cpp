#include "netlist/netlist.h"

#include <algorithm>
#include <new>

void Netlist::createWire(int32_t number, std::string_view name) {
  if (number < 0) return;
  const auto index = static_cast<size_t>(number);
  if (index >= slots_.size()) {
    slots_.resize(index + 1, EMPTY);
  } else if (hasWire(number)) {
    return;
  }
  if (name.empty()) {
    slots_[index] = INTERNAL << kStateShift;
  } else {
    slots_[index] = NAMED << kStateShift;
    names_.emplace_back(number, std::string(name));
  }
}

void Netlist::assign(NameMap& map, std::string_view name, int32_t number) {
  const auto it = map.find(name);
  if (it != map.end()) {
    it->second = number;
  } else {
    map.emplace(std::string(name), number);
  }
}

std::string_view Netlist::wireName(int32_t number) const {
  if ((slots_[number] >> kStateShift) != NAMED) return {};
  const auto it = std::lower_bound(names_.begin(), names_.end(), number,
                                   [](const auto& entry, int32_t n) { return entry.first < n; });
  return it->second;
}

void Netlist::finish() {
  settleGates();
  std::stable_sort(names_.begin(), names_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const Gate& gate : gates_) {
    maxDelay_ = std::max(maxDelay_, gate.delay);
    hasZeroDelay_ |= gate.delay == 0;
  }
  // Each wire's run starts after the runs of the wires before it, as the
  // counts made by addGate say; each gate is placed in the run of in1 and of
  // in2, in gate order, so that every run lists its gates in the order of
  // the lines. The fill moves each start on; then the starts move back.
  const size_t slots = slots_.size();
  fanoutStart_.resize(slots + 1);
  uint32_t* const start = fanoutStart_.data();
  uint64_t entries = 0;
  for (size_t i = 0; i < slots; ++i) {
    start[i] = static_cast<uint32_t>(entries);
    entries += slots_[i] & kCountMask;
    if (entries > UINT32_MAX) throw std::bad_alloc();
  }
  start[slots] = static_cast<uint32_t>(entries);
  fanout_.resize(entries);
  FanoutEntry* const fanout = fanout_.data();
  // The starts of the wires of gates a little ahead are fetched meanwhile.
  constexpr size_t kAhead = 16;
  const Gate* const gates = gates_.data();
  const size_t gateCount = gates_.size();
  for (size_t i = 0; i < gateCount; ++i) {
    if (i + kAhead < gateCount) {
      __builtin_prefetch(start + gates[i + kAhead].in1, 1);
      __builtin_prefetch(start + std::max(gates[i + kAhead].in2, 0), 1);
    }
    const Gate& gate = gates[i];
    const bool twoWires = gate.in2 >= 0 && gate.in2 != gate.in1;
    fanout[start[gate.in1]++] = {gate.out, twoWires ? gate.in2 : gate.in1, gate.delay, gate.type};
    if (twoWires) fanout[start[gate.in2]++] = {gate.out, gate.in1, gate.delay, gate.type};
  }
  // Now start[w] is where w + 1's run starts.
  for (size_t i = slots; i > 0; --i) start[i] = start[i - 1];
  start[0] = 0;
}
