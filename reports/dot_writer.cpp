// The circuit as a DOT graph, for Graphviz and for the waveform page's
// schematic.

#include "reports/dot_writer.h"

#include <algorithm>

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

// The cells of a graph: which gates each one takes the place of, and the
// wires that come into it, each once, in the order of its pins.
struct CellGates {
  std::vector<int32_t> cellOf;  // by gate index: the cell, or -1
  struct Input {
    int32_t wire;
    char pin;  // 'D', 'C', 'S', 'R', 'P'
  };
  std::vector<std::vector<Input>> inputs;  // by cell
};

CellGates cellGates(const Netlist& netlist, const std::vector<StorageCell>* cells) {
  CellGates result;
  result.cellOf.assign(netlist.gates().size(), -1);
  if (cells == nullptr) return result;
  result.inputs.resize(cells->size());
  const std::span<const Gate> gates = netlist.gates();
  for (size_t c = 0; c < cells->size(); ++c) {
    const StorageCell& cell = (*cells)[c];
    for (const uint32_t g : cell.gates) result.cellOf[g] = static_cast<int32_t>(c);
    const auto own = [&](int32_t wire) {
      return std::find(cell.wires.begin(), cell.wires.end(), wire) != cell.wires.end();
    };
    std::vector<CellGates::Input>& inputs = result.inputs[c];
    for (const uint32_t g : cell.gates) {
      for (const int32_t wire : {gates[g].in1, gates[g].in2}) {
        if (wire < 0 || own(wire)) continue;
        const bool known = std::any_of(inputs.begin(), inputs.end(),
                                       [&](const CellGates::Input& in) { return in.wire == wire; });
        if (known) continue;
        const char pin = wire == cell.d                       ? 'D'
                         : wire == cell.clock                 ? 'C'
                         : cell.hasSet() && wire == cell.set  ? 'S'
                         : cell.hasReset() && wire == cell.reset ? 'R'
                                                              : 'P';
        inputs.push_back({wire, pin});
      }
    }
    constexpr std::string_view kOrder = "DCSRP";
    std::stable_sort(inputs.begin(), inputs.end(), [&](const auto& a, const auto& b) {
      return kOrder.find(a.pin) < kOrder.find(b.pin);
    });
  }
  return result;
}

// The port of a cell's output wire: "q", "qn", or none for another wire of
// its model.
std::string outputPort(const StorageCell& cell, int32_t wire) {
  return wire == cell.q ? "q" : wire == cell.qn ? "qn" : "";
}

}  // namespace

SchematicGraph schematicGraph(const Netlist& netlist, const std::vector<StorageCell>* cells) {
  SchematicGraph graph;
  const std::vector<std::string> labels = wireLabels(netlist);
  const CellGates cellGates = ::cellGates(netlist, cells);
  // Drivers by wire index: the first input node, else the gates that drive it.
  std::vector<std::vector<size_t>> drivers(netlist.indexCount());
  const auto slot = [&](int32_t wire) { return static_cast<size_t>(netlist.indexOf(wire)); };
  size_t index = 0;
  for (const auto& [name, wire] : netlist.inputs()) {
    graph.nodes.push_back({nodeId('i', index++), 'i', name, wire, {}, {}});
    auto& list = drivers[slot(wire)];
    if (list.empty()) list.push_back(graph.nodes.size() - 1);
  }
  const std::span<const Gate> gates = netlist.gates();
  // The node of each gate: its own, or its cell's.
  std::vector<size_t> nodeOf(gates.size());
  const size_t cellCount = cells == nullptr ? 0 : cells->size();
  std::vector<size_t> cellNode(cellCount);
  const auto drive = [&](int32_t wire, size_t node) {
    auto& list = drivers[slot(wire)];
    const bool drivenByInput = !list.empty() && graph.nodes[list.front()].kind == 'i';
    if (!drivenByInput && (list.empty() || list.back() != node)) list.push_back(node);
  };
  for (size_t g = 0; g < gates.size(); ++g) {
    if (cellGates.cellOf[g] >= 0) continue;
    const Gate& gate = gates[g];
    graph.nodes.push_back({nodeId('g', g), 'g',
                           std::string(gateKeyword(gate.type)) + " " + std::to_string(gate.delay),
                           gate.out, {}, {}});
    nodeOf[g] = graph.nodes.size() - 1;
    drive(gate.out, nodeOf[g]);
    ++graph.gates;
  }
  const size_t firstCell = graph.nodes.size();
  for (size_t c = 0; c < cellCount; ++c) {
    const StorageCell& cell = (*cells)[c];
    SchematicGraph::Node node{nodeId('c', c), 'c', cell.name, cell.q,
                              std::string(cellKindName(cell.kind)) + " " +
                                  std::string(cellEdgeName(cell)),
                              {}};
    for (const CellGates::Input& in : cellGates.inputs[c]) {
      node.pins.push_back({std::string(1, in.pin), in.wire, false});
    }
    node.pins.push_back({"Q", cell.q, true});
    if (cell.qn >= 0) node.pins.push_back({"QN", cell.qn, true});
    graph.nodes.push_back(std::move(node));
    cellNode[c] = graph.nodes.size() - 1;
    for (const uint32_t g : cell.gates) nodeOf[g] = cellNode[c];
    for (const int32_t wire : cell.wires) drive(wire, cellNode[c]);
  }
  graph.cells = cellCount;
  // The edges of a wire into node `to` (at its pin `port`); an undriven wire
  // gets a point.
  const auto feed = [&](int32_t wire, size_t to, const std::string& port) {
    auto& list = drivers[slot(wire)];
    const std::string& label = labels[slot(wire)];
    if (list.empty()) {
      graph.nodes.push_back({nodeId('w', static_cast<size_t>(wire)), 'w', label, wire, {}, {}});
      list.push_back(graph.nodes.size() - 1);
    }
    for (const size_t from : list) {
      std::string fromPort;
      if (graph.nodes[from].kind == 'c') fromPort = outputPort((*cells)[from - firstCell], wire);
      graph.edges.push_back({from, to, wire, label, fromPort, port});
    }
  };
  for (size_t g = 0; g < gates.size(); ++g) {
    if (cellGates.cellOf[g] >= 0) continue;
    const Gate& gate = gates[g];
    feed(gate.in1, nodeOf[g], {});
    if (gate.in2 >= 0 && gate.in2 != gate.in1) feed(gate.in2, nodeOf[g], {});
  }
  for (size_t c = 0; c < cellCount; ++c) {
    for (const CellGates::Input& in : cellGates.inputs[c]) {
      feed(in.wire, cellNode[c], std::string(1, static_cast<char>(in.pin - 'A' + 'a')));
    }
  }
  index = 0;
  for (const auto& [name, wire] : netlist.outputs()) {
    graph.nodes.push_back({nodeId('o', index++), 'o', name, wire, {}, {}});
    feed(wire, graph.nodes.size() - 1, {});
  }
  return graph;
}

SchematicSize schematicSize(const Netlist& netlist, const std::vector<StorageCell>* cells) {
  // By wire index: the number of nodes that drive it, kInput when an input
  // does (its edges start there alone), and whether it got a point.
  constexpr uint32_t kInput = UINT32_MAX;
  std::vector<uint32_t> drivers(netlist.indexCount(), 0);
  std::vector<uint8_t> point(netlist.indexCount(), 0);
  const auto slot = [&](int32_t wire) { return static_cast<size_t>(netlist.indexOf(wire)); };
  const CellGates cellGates = ::cellGates(netlist, cells);
  SchematicSize size;
  for (const auto& entry : netlist.inputs()) {
    drivers[slot(entry.second)] = kInput;
    ++size.nodes;
  }
  const std::span<const Gate> gates = netlist.gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    if (cellGates.cellOf[g] >= 0) continue;
    uint32_t& count = drivers[slot(gates[g].out)];
    if (count != kInput) ++count;
    ++size.gates;
  }
  const size_t cellCount = cells == nullptr ? 0 : cells->size();
  for (size_t c = 0; c < cellCount; ++c) {
    for (const int32_t wire : (*cells)[c].wires) {
      uint32_t& count = drivers[slot(wire)];
      if (count != kInput) ++count;
    }
    ++size.gates;
  }
  size.nodes += size.gates;
  const auto feed = [&](int32_t wire) {
    const size_t w = slot(wire);
    if (drivers[w] == 0 && point[w] == 0) {
      point[w] = 1;
      ++size.nodes;
    }
    size.edges += drivers[w] == kInput || drivers[w] == 0 ? 1 : drivers[w];
  };
  for (size_t g = 0; g < gates.size(); ++g) {
    if (cellGates.cellOf[g] >= 0) continue;
    feed(gates[g].in1);
    if (gates[g].in2 >= 0 && gates[g].in2 != gates[g].in1) feed(gates[g].in2);
  }
  for (size_t c = 0; c < cellCount; ++c) {
    for (const CellGates::Input& in : cellGates.inputs[c]) feed(in.wire);
  }
  for (const auto& entry : netlist.outputs()) {
    ++size.nodes;
    feed(entry.second);
  }
  return size;
}

namespace {

// A cell as a DOT record, left to right: its input pins, its name over its
// kind and edge, its outputs; the name's characters that a record reads
// ({ } | < > \\) and the quote escaped, so that the name is text alone.
void appendCellLabel(std::string& out, const SchematicGraph::Node& node) {
  const auto pins = [&](bool output) {
    std::string field = "{";
    bool first = true;
    for (const SchematicGraph::Pin& pin : node.pins) {
      if (pin.output != output) continue;
      if (!first) field += '|';
      first = false;
      std::string port = pin.name;
      for (char& c : port) c = static_cast<char>(c - 'A' + 'a');
      field += "<" + port + "> " + (pin.name == "QN" ? "Q\u0305" : pin.name);
    }
    return field + "}";
  };
  std::string name;
  appendDisplayName(name, node.label);
  out += "\"{" + pins(false) + "|";
  for (const char c : name) {
    if (std::string_view("{}|<>\\\" ").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  out += "\\n" + node.detail + "|" + pins(true) + "}\"";
}

}  // namespace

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
      if (node.kind == 'c') {
        appendCellLabel(group, node);
      } else {
        appendDotString(group, node.label);
      }
      if (node.kind == 'c') group += ", shape=record, style=bold";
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
  appendNodes("gc", "");
  appendNodes("o", "sink");
  for (const SchematicGraph::Edge& edge : graph.edges) {
    text += "  " + graph.nodes[edge.from].id;
    if (!edge.fromPort.empty()) text += ":" + edge.fromPort + ":e";
    text += " -> " + graph.nodes[edge.to].id;
    if (!edge.toPort.empty()) text += ":" + edge.toPort + ":w";
    text += " [";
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
