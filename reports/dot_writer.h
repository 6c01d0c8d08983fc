#ifndef GATESIM_REPORTS_DOT_WRITER_H
#define GATESIM_REPORTS_DOT_WRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/storage_cells.h"

// The circuit as a graph to draw: a node per named input, per gate (or per
// storage cell, in place of its gates) and per named output, and a point for
// a wire that nothing drives; an edge per wire from its driver to each gate,
// cell or output it feeds.
struct SchematicGraph {
  // A pin of a cell: "D", "C" (the clock or enable), "S", "R", "P" (the
  // power-on input's inverter), "Q", "QN"; its port in DOT is the lower
  // case name.
  struct Pin {
    std::string name;
    int32_t wire;
    bool output;
  };
  struct Node {
    std::string id;     // "i3", "g12", "c0", "o0", "w7": unique, plain ASCII
    char kind;          // 'i' input, 'g' gate, 'c' cell, 'o' output, 'w' undriven wire
    std::string label;  // the name, the gate's keyword and delay ("AND 2"), the cell's name
    int32_t wire;       // the wire of an input, output or point; the output of a gate; a cell's Q
    std::string detail;  // a cell's kind and edge: "flipflop rising"
    std::vector<Pin> pins;  // a cell's, inputs first
  };
  struct Edge {
    size_t from, to;    // node indices
    int32_t wire;
    std::string label;  // the wire's name, or its number for an internal wire
    std::string fromPort, toPort;  // a cell's pin, in lower case; empty for none
  };
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  size_t gates = 0;  // the gate nodes, cells not counted
  size_t cells = 0;
};

// Builds the graph of a netlist. Each input and output of the maps is a node
// of its own (in map order); a wire driven by an input and by gates starts
// its edges at the input. With `cells` (checked against the netlist, see
// checkCellMap), each cell is one node in place of its model's gates: the
// wires among them are left out, and each wire that comes in is one edge to
// the cell's pin, each that goes out one edge from its Q or QN.
SchematicGraph schematicGraph(const Netlist& netlist,
                              const std::vector<StorageCell>* cells = nullptr);

// The size of schematicGraph(netlist, cells), counted without building it
// (but for a map of the cells' gates): a wire that several gates drive gives
// an edge from each to each gate it feeds, so the edges can be many more
// than the lines of the file. `gates` counts the gate nodes and the cells.
struct SchematicSize {
  uint64_t nodes = 0;
  uint64_t edges = 0;
  uint64_t gates = 0;
};
SchematicSize schematicSize(const Netlist& netlist,
                            const std::vector<StorageCell>* cells = nullptr);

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
// kind and delay, cells as records with their input pins on the left, their
// name and kind in the middle and Q and QN on the right, edges labelled with
// their wire. Every name is a quoted,
// escaped DOT string (appendDotString); each edge carries its wire number
// in the attribute "wire".
void writeDot(std::ostream& out, const SchematicGraph& graph, std::string_view name,
              const DotStyle& style = {});

#endif  // GATESIM_REPORTS_DOT_WRITER_H
