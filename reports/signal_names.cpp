#include "reports/signal_names.h"

#include <unordered_set>

SignalNames::SignalNames(const Netlist& netlist, const UsedWires* used)
    : own_(used == nullptr ? std::optional<UsedWires>(std::in_place, netlist) : std::nullopt),
      used_(used == nullptr ? *own_ : *used),
      names_(used_) {
  std::unordered_set<std::string> taken;
  taken.reserve(used_.size() + netlist.inputs().size() + netlist.outputs().size());
  auto give = [&](int32_t wire, std::string name) {
    while (!taken.insert(name).second) name += '_';
    names_[wire] = std::move(name);
  };
  // The names of the maps are the ones users know the wires by: no other
  // wire may take one of them, even a wire that has it as its own name but
  // that the map gives to another (a name given twice).
  std::unordered_set<std::string> mapped;
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& entry : *map) mapped.insert(entry.first);
  }
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      if (names_[wire].empty() && !taken.count(name)) give(wire, name);
    }
  }
  for (const std::string& name : mapped) taken.insert(name);
  // Then the wires' own names, and last the numbers of internal wires, so
  // that a name from the file never has to give way to a made-up one.
  for (const bool internal : {false, true}) {
    for (const int32_t wire : used_.wires()) {
      if (!names_[wire].empty()) continue;
      const std::string_view own = netlist.wireName(wire);
      if (own.empty() != internal) continue;
      if (internal) {
        give(wire, std::string("w").append(std::to_string(wire)));
      } else if (taken.count(std::string(own))) {
        give(wire, std::string(own) + "_w" + std::to_string(wire));
      } else {
        give(wire, std::string(own));
      }
    }
  }
}
