#ifndef GATESIM_REPORTS_DOT_WRITER_H
#define GATESIM_REPORTS_DOT_WRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"

// The circuit as a graph to draw: a node per named input, per gate and per
// named output, and a point for a wire that nothing drives; an edge per wire
// from its driver to each gate or output it feeds.
struct SchematicGraph {
  struct Node {
    std::string id;     // "i3", "g12", "o0", "w7": unique, plain ASCII
    char kind;          // 'i' input, 'g' gate, 'o' output, 'w' undriven wire
    std::string label;  // the name, or the gate's keyword and delay ("AND 2")
    int32_t wire;       // the wire of an input, output or point; the output of a gate
  };
  struct Edge {
    size_t from, to;    // node indices
    int32_t wire;
    std::string label;  // the wire's name, or its number for an internal wire
  };
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  size_t gates = 0;
};

// Builds the graph of a netlist. Each input and output of the maps is a node
// of its own (in map order); a wire driven by an input and by gates starts
// its edges at the input.
SchematicGraph schematicGraph(const Netlist& netlist);

// The size of schematicGraph(netlist), counted without building it: a wire
// that several gates drive gives an edge from each to each gate it feeds,
// so the edges can be many more than the lines of the file.
struct SchematicSize {
  uint64_t nodes = 0;
  uint64_t edges = 0;
};
SchematicSize schematicSize(const Netlist& netlist);

// The label of a wire: the first name the input or output map gives it, or
// its number. wireLabels() holds them all, by the netlist's index of each
// wire (Netlist::indexOf); wireLabel() finds one.
std::vector<std::string> wireLabels(const Netlist& netlist);
std::string wireLabel(const Netlist& netlist, int32_t wire);

// How writeDot writes a graph for a layout: with or without the edges'
// labels, and further graph attributes ("nslimit=1;"), written as they are.
struct DotStyle {
  bool edgeLabels = true;
  std::string_view graphAttributes;
};

// Writes the graph as DOT text for Graphviz: left to right, inputs in the
// first rank and outputs in the last, gates as boxes labelled with their
// kind and delay, edges labelled with their wire. Every name is a quoted,
// escaped DOT string (appendDotString); each edge carries its wire number
// in the attribute "wire".
void writeDot(std::ostream& out, const SchematicGraph& graph, std::string_view name,
              const DotStyle& style = {});

#endif  // GATESIM_REPORTS_DOT_WRITER_H
