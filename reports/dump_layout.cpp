#include "reports/dump_layout.h"

#include <unordered_map>
#include <unordered_set>

#include "reports/buses.h"
#include "reports/vcd_writer.h"

DumpLayout layoutDump(const Netlist& netlist, const SignalNames& names,
                      const std::vector<uint8_t>* selected, bool buses) {
  DumpLayout layout;
  const UsedWires& used = names.used();
  layout.signalOf.assign(used.size(), -1);
  for (size_t i = 0; i < used.size(); ++i) {
    if (selected != nullptr && (*selected)[i] == 0) continue;
    layout.signalOf[i] = static_cast<int32_t>(layout.wires.size());
    layout.wires.push_back(used.wires()[i]);
  }
  const size_t mapNames = netlist.inputs().size() + netlist.outputs().size();
  std::unordered_set<std::string> taken;
  taken.reserve(layout.wires.size() + mapNames);
  const auto reference = [&](std::string base) {
    for (;;) {
      std::string candidate = vcdReference(base);
      if (taken.insert(candidate[0] == '\\' ? candidate.substr(1) : candidate).second) {
        return candidate;
      }
      base += '_';
    }
  };
  layout.references.reserve(layout.wires.size());
  for (const int32_t wire : layout.wires) layout.references.push_back(reference(names[wire]));

  // A name of the maps that no variable has is an alias of its wire.
  std::unordered_set<std::string_view> named;
  named.reserve(layout.wires.size() + mapNames);
  for (const int32_t wire : layout.wires) named.insert(names[wire]);
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      const int32_t signal = layout.signalOf[static_cast<size_t>(used.indexOf(wire))];
      if (signal < 0) {
        layout.mapReferences.emplace_back();
      } else if (!named.insert(name).second) {
        layout.mapReferences.push_back(layout.references[static_cast<size_t>(signal)]);
      } else {
        layout.aliases.push_back({static_cast<size_t>(signal), reference(name)});
        layout.mapReferences.push_back(layout.aliases.back().reference);
      }
    }
  }
  if (buses) {
    std::vector<std::pair<std::string, int32_t>> signals;
    signals.reserve(layout.wires.size());
    for (size_t i = 0; i < layout.wires.size(); ++i) {
      signals.emplace_back(names[layout.wires[i]], static_cast<int32_t>(i));
    }
    for (const Bus& bus : findBuses(signals)) {
      DumpLayout::Vector vector{reference(bus.name), {}};
      for (const int32_t bit : bus.bits) vector.bits.push_back(static_cast<size_t>(bit));
      layout.vectors.push_back(std::move(vector));
    }
  }
  return layout;
}
