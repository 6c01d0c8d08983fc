#include "reports/buses.h"

#include <string_view>
#include <unordered_map>

namespace {

struct Bit {
  std::string_view name;
  size_t index = 0;
};

// NAME and i of a name NAME[i], i in decimal without leading zeros; false
// for any other name. An index of `limit` or more (which no group of fewer
// than `limit` names can fill up to) comes back as `limit`.
bool splitBit(std::string_view name, size_t limit, Bit& bit) {
  if (name.size() < 4 || name.back() != ']') return false;
  const size_t open = name.rfind('[');
  if (open == std::string_view::npos || open == 0) return false;
  const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return false;
  size_t index = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    if (index < limit) index = index * 10 + static_cast<size_t>(c - '0');
  }
  if (index > limit) index = limit;
  bit = {name.substr(0, open), index};
  return true;
}

}  // namespace

std::vector<Bus> findBuses(const std::vector<std::pair<std::string, int32_t>>& signals) {
  struct Group {
    std::vector<int32_t> bits;
    std::vector<bool> seen;
    bool broken = false;  // an index came twice, or one no group of these can reach
  };
  std::vector<std::string_view> order;
  std::unordered_map<std::string_view, Group> groups;
  for (const auto& [name, wire] : signals) {
    Bit bit;
    if (!splitBit(name, signals.size(), bit)) continue;
    auto [it, added] = groups.try_emplace(bit.name);
    if (added) order.push_back(bit.name);
    Group& group = it->second;
    if (bit.index == signals.size()) {
      group.broken = true;
      continue;
    }
    if (group.bits.size() <= bit.index) {
      group.bits.resize(bit.index + 1, -1);
      group.seen.resize(bit.index + 1, false);
    }
    if (group.seen[bit.index]) group.broken = true;
    group.seen[bit.index] = true;
    group.bits[bit.index] = wire;
  }
  std::vector<Bus> buses;
  for (const std::string_view name : order) {
    Group& group = groups.at(name);
    bool complete = !group.broken;
    for (const bool seen : group.seen) complete = complete && seen;
    if (complete) buses.push_back({std::string(name), std::move(group.bits)});
  }
  return buses;
}
