#include "netlist/netlist.h"

#include <algorithm>
#include <new>

void Netlist::ensureWire(int32_t number, std::string_view name) {
  if (number < 0) return;
  const auto index = static_cast<size_t>(number);
  if (index >= slots_.size()) {
    slots_.resize(index + 1, EMPTY);
  } else if (slots_[index] != EMPTY) {
    return;
  }
  if (name.empty()) {
    slots_[index] = INTERNAL;
  } else {
    slots_[index] = NAMED;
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
  if (slots_[number] != NAMED) return {};
  const auto it = std::lower_bound(names_.begin(), names_.end(), number,
                                   [](const auto& entry, int32_t n) { return entry.first < n; });
  return it->second;
}

void Netlist::finish() {
  std::stable_sort(names_.begin(), names_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Count, then place each gate in the fan-out of in1 and of in2, in gate
  // order, so that every wire's run lists its gates in the order of the lines.
  fanoutStart_.assign(slots_.size() + 1, 0);
  size_t entries = 0;
  for (const Gate& gate : gates_) {
    ++fanoutStart_[gate.in1 + 1];
    ++entries;
    if (gate.in2 >= 0 && gate.in2 != gate.in1) {
      ++fanoutStart_[gate.in2 + 1];
      ++entries;
    }
    maxDelay_ = std::max(maxDelay_, gate.delay);
    hasZeroDelay_ |= gate.delay == 0;
  }
  if (entries > UINT32_MAX) throw std::bad_alloc();
  for (size_t i = 1; i < fanoutStart_.size(); ++i) fanoutStart_[i] += fanoutStart_[i - 1];
  fanout_.resize(entries);
  std::vector<uint32_t> next(fanoutStart_.begin(), fanoutStart_.end() - 1);
  for (const Gate& gate : gates_) {
    const bool twoWires = gate.in2 >= 0 && gate.in2 != gate.in1;
    fanout_[next[gate.in1]++] = {gate.out, twoWires ? gate.in2 : gate.in1, gate.delay, gate.type};
    if (twoWires) fanout_[next[gate.in2]++] = {gate.out, gate.in1, gate.delay, gate.type};
  }
}
