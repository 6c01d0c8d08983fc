// The circuit as a DOT graph, for Graphviz and for the waveform page's
// schematic.

#include "reports/dot_writer.h"

#include "netlist/gate.h"
#include "reports/markup_text.h"

std::vector<std::string> wireLabels(const Netlist& netlist) {
  std::vector<std::string> labels(netlist.indexCount());
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      std::string& label = labels[static_cast<size_t>(netlist.indexOf(wire))];
      if (label.empty()) label = name;
    }
  }
  netlist.forEachWire([&](int32_t number, int32_t index) {
    std::string& label = labels[static_cast<size_t>(index)];
    if (label.empty()) label = std::to_string(number);
  });
  return labels;
}

std::string wireLabel(const Netlist& netlist, int32_t wire) {
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, mapped] : *map) {
      if (mapped == wire) return name;
    }
  }
  return std::to_string(wire);
}

namespace {

// A node's identifier: its kind's letter and a number.
std::string nodeId(char kind, size_t number) {
  std::string id(1, kind);
  id += std::to_string(number);
  return id;
}

}  // namespace

SchematicGraph schematicGraph(const Netlist& netlist) {
  SchematicGraph graph;
  const std::vector<std::string> labels = wireLabels(netlist);
  // Drivers by wire index: the first input node, else the gates that drive it.
  std::vector<std::vector<size_t>> drivers(netlist.indexCount());
  const auto slot = [&](int32_t wire) { return static_cast<size_t>(netlist.indexOf(wire)); };
  size_t index = 0;
  for (const auto& [name, wire] : netlist.inputs()) {
    graph.nodes.push_back({nodeId('i', index++), 'i', name, wire});
    auto& list = drivers[slot(wire)];
    if (list.empty()) list.push_back(graph.nodes.size() - 1);
  }
  const size_t firstGate = graph.nodes.size();
  const std::span<const Gate> gates = netlist.gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    const Gate& gate = gates[g];
    graph.nodes.push_back({nodeId('g', g), 'g',
                           std::string(gateKeyword(gate.type)) + " " + std::to_string(gate.delay),
                           gate.out});
    auto& list = drivers[slot(gate.out)];
    const bool drivenByInput = !list.empty() && graph.nodes[list.front()].kind == 'i';
    if (!drivenByInput) list.push_back(graph.nodes.size() - 1);
  }
  graph.gates = gates.size();
  // The edges of a wire into node `to`; an undriven wire gets a point.
  const auto feed = [&](int32_t wire, size_t to) {
    auto& list = drivers[slot(wire)];
    const std::string& label = labels[slot(wire)];
    if (list.empty()) {
      graph.nodes.push_back({nodeId('w', static_cast<size_t>(wire)), 'w', label, wire});
      list.push_back(graph.nodes.size() - 1);
    }
    for (const size_t from : list) graph.edges.push_back({from, to, wire, label});
  };
  for (size_t g = 0; g < gates.size(); ++g) {
    const Gate& gate = gates[g];
    feed(gate.in1, firstGate + g);
    if (gate.in2 >= 0 && gate.in2 != gate.in1) feed(gate.in2, firstGate + g);
  }
  index = 0;
  for (const auto& [name, wire] : netlist.outputs()) {
    graph.nodes.push_back({nodeId('o', index++), 'o', name, wire});
    feed(wire, graph.nodes.size() - 1);
  }
  return graph;
}

SchematicSize schematicSize(const Netlist& netlist) {
  // By wire index: the number of gates that drive it, kInput when an input
  // does (its edges start there alone), and whether it got a point.
  constexpr uint32_t kInput = UINT32_MAX;
  std::vector<uint32_t> drivers(netlist.indexCount(), 0);
  std::vector<uint8_t> point(netlist.indexCount(), 0);
  const auto slot = [&](int32_t wire) { return static_cast<size_t>(netlist.indexOf(wire)); };
  SchematicSize size;
  for (const auto& entry : netlist.inputs()) {
    drivers[slot(entry.second)] = kInput;
    ++size.nodes;
  }
  const std::span<const Gate> gates = netlist.gates();
  for (const Gate& gate : gates) {
    uint32_t& count = drivers[slot(gate.out)];
    if (count != kInput) ++count;
  }
  size.nodes += gates.size();
  const auto feed = [&](int32_t wire) {
    const size_t w = slot(wire);
    if (drivers[w] == 0 && point[w] == 0) {
      point[w] = 1;
      ++size.nodes;
    }
    size.edges += drivers[w] == kInput || drivers[w] == 0 ? 1 : drivers[w];
  };
  for (const Gate& gate : gates) {
    feed(gate.in1);
    if (gate.in2 >= 0 && gate.in2 != gate.in1) feed(gate.in2);
  }
  for (const auto& entry : netlist.outputs()) {
    ++size.nodes;
    feed(entry.second);
  }
  return size;
}

void writeDot(std::ostream& out, const SchematicGraph& graph, std::string_view name,
              const DotStyle& style) {
  std::string text = "digraph ";
  appendDotString(text, name);
  text +=
      " {\n"
      "  rankdir=LR;\n";
  if (!style.graphAttributes.empty()) {
    text += "  ";
    text += style.graphAttributes;
    text += '\n';
  }
  text +=
      "  node [fontname=\"monospace\", fontsize=10, shape=box, height=0.3];\n"
      "  edge [fontname=\"monospace\", fontsize=8, arrowsize=0.5];\n";
  // The nodes of the kinds `kinds`, in one rank when `rank` is not empty.
  const auto appendNodes = [&](std::string_view kinds, std::string_view rank) {
    std::string group;
    for (const SchematicGraph::Node& node : graph.nodes) {
      if (kinds.find(node.kind) == std::string_view::npos) continue;
      group += "  " + node.id + " [label=";
      appendDotString(group, node.label);
      if (node.kind == 'i' || node.kind == 'o') group += ", style=rounded";
      if (node.kind == 'w') group += ", shape=point";
      group += "];\n";
    }
    if (group.empty()) return;
    if (rank.empty()) {
      text += group;
    } else {
      text += "  { rank=" + std::string(rank) + ";\n" + group + "  }\n";
    }
  };
  appendNodes("iw", "source");
  appendNodes("g", "");
  appendNodes("o", "sink");
  for (const SchematicGraph::Edge& edge : graph.edges) {
    text += "  " + graph.nodes[edge.from].id + " -> " + graph.nodes[edge.to].id + " [";
    if (style.edgeLabels) {
      text += "label=";
      appendDotString(text, edge.label);
      text += ", ";
    }
    text += "wire=" + std::to_string(edge.wire) + "];\n";
    if (text.size() > (size_t{1} << 16)) {
      out << text;
      text.clear();
    }
  }
  text += "}\n";
  out << text;
}
