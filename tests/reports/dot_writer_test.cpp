#include "reports/dot_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"

namespace {

// The graph as one line: nodes "id:kind:label" then edges "from>to:wire".
std::string outline(std::string_view circuit) {
  Netlist netlist;
  std::ostringstream messages;
  EXPECT_TRUE(parseCircuit(circuit, "c.txt", netlist, messages)) << messages.str();
  const SchematicGraph graph = schematicGraph(netlist);
  std::string text;
  for (const auto& node : graph.nodes) text += node.id + ":" + node.kind + ":" + node.label + " ";
  text += "|";
  for (const auto& edge : graph.edges) {
    text += " " + graph.nodes[edge.from].id + ">" + graph.nodes[edge.to].id + ":" + edge.label;
  }
  return text;
}

TEST(DotWriter, OneNodePerGateAndAnEdgePerWireAndReader) {
  const struct {
    std::string_view circuit;
    std::string graph;
  } cases[] = {
      // A gate whose two inputs are one wire gets one edge from it.
      {"INPUT a 1 OUTPUT y 2 AND 3 1 1 2",
       "i0:i:a g0:g:AND 3 o0:o:y | i0>g0:a g0>o0:y"},
      // An internal wire that nothing drives starts at a point; internal
      // wires are labelled with their number.
      {"OUTPUT y 3 XOR 0 1 2 3 ", "g0:g:XOR 0 w1:w:1 w2:w:2 o0:o:y | w1>g0:1 w2>g0:2 g0>o0:y"},
      // An input that a gate drives too starts its edges at the input only;
      // an output with two names is two nodes.
      {"INPUT a 1 OUTPUT p 2 OUTPUT q 2 NOT 1 2 1 NOT 2 1 2",
       "i0:i:a g0:g:NOT 1 g1:g:NOT 2 o0:o:p o1:o:q | g1>g0:p i0>g1:a g1>o0:p g1>o1:p"},
  };
  for (const auto& c : cases) EXPECT_EQ(outline(c.circuit), c.graph) << c.circuit;
}

// The size counted without the graph is the size of the graph: several
// drivers of a wire give an edge from each to each reader, an input among
// them one edge alone, an undriven wire one point for all its readers.
TEST(DotWriter, SizeIsCountedBeforeTheGraphIsBuilt) {
  for (const std::string_view circuit : {
           "INPUT a 1 OUTPUT y 2 AND 3 1 1 2",
           "OUTPUT y 3 OUTPUT z 3 XOR 0 1 2 3 AND 1 1 2 3 OR 1 9 9 4",
           "INPUT a 1 OUTPUT p 2 OUTPUT q 2 NOT 1 2 1 NOT 2 1 2",
           "INPUT a 1 INPUT b 1 OUTPUT y 5 AND 1 1 1 5 OR 1 1 1 5 NOT 1 5 5 XOR 1 5 7 5 NOT 1 7 7",
           "OUTPUT u 1 OUTPUT v 2 OUTPUT w 1",
       }) {
    Netlist netlist;
    std::ostringstream messages;
    ASSERT_TRUE(parseCircuit(circuit, "c.txt", netlist, messages)) << messages.str();
    const SchematicGraph graph = schematicGraph(netlist);
    const SchematicSize size = schematicSize(netlist);
    EXPECT_EQ(size.nodes, graph.nodes.size()) << circuit;
    EXPECT_EQ(size.edges, graph.edges.size()) << circuit;
  }
}

TEST(DotWriter, NamesCannotLeaveTheirStrings) {
  Netlist netlist;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit("CIRCUIT x\"; INPUT \"];node[label=\" 1 OUTPUT \\N 2 NOT 0 1 2", "c.txt",
                           netlist, messages));
  std::ostringstream dot;
  writeDot(dot, schematicGraph(netlist), "x\";");
  EXPECT_EQ(dot.str(),
            "digraph \"x\\\";\" {\n"
            "  rankdir=LR;\n"
            "  node [fontname=\"monospace\", fontsize=10, shape=box, height=0.3];\n"
            "  edge [fontname=\"monospace\", fontsize=8, arrowsize=0.5];\n"
            "  { rank=source;\n"
            "  i0 [label=\"\\\"];node[label=\\\"\", style=rounded];\n"
            "  }\n"
            "  g0 [label=\"NOT 0\"];\n"
            "  { rank=sink;\n"
            "  o0 [label=\"\\\\N\", style=rounded];\n"
            "  }\n"
            "  i0 -> g0 [label=\"\\\"];node[label=\\\"\", wire=1];\n"
            "  g0 -> o0 [label=\"\\\\N\", wire=2];\n"
            "}\n");
}

// A BLIF netlist imported, read back with its cell map as the programs
// read them.
struct Imported {
  Netlist netlist;
  CellMap map;
  explicit Imported(const std::string& blif) {
    std::ostringstream messages;
    ImportedNetlist imported;
    LoweredNetlist lowered;
    EXPECT_TRUE(parseBlif(blif, "t.blif", imported, messages)) << messages.str();
    EXPECT_TRUE(lowerNetlist(imported, DelayOptions{}, "t.blif", lowered, messages)) << messages.str();
    std::ostringstream description, cells;
    writeDescription(lowered, description);
    writeCellMap(lowered.cells, "test", cells);
    EXPECT_TRUE(parseCircuit(description.str(), "t.txt", netlist, messages)) << messages.str();
    EXPECT_TRUE(parseCellMap(cells.str(), "t.cells", map, messages)) << messages.str();
    EXPECT_TRUE(checkCellMap(map, netlist, "t.cells", messages)) << messages.str();
  }
};

// Each cell one node with its pins in place of its gates: a flip-flop with an
// active-low reset and Q inverted to y, and one with a value at power-on
// whose power-on inverter feeds it at its pin P; the counts before the graph
// agree with it.
TEST(DotWriter, CellsAreOneNodeEachWithTheirPins) {
  const struct {
    std::string blif;
    std::string nodes;
    std::string edges;
  } cases[] = {
      {".inputs d c r\n.outputs y\n.subckt $_DFF_PN0_ C=c D=d Q=q R=r\n.names q y\n0 1\n",
       "i0:i:c i1:i:d i2:i:r g10:g:NOT 1 c0:c:q(D,C,R,Q,QN) o0:o:y",
       "c0:q>g10:3 i1>c0:d:d i0>c0:c:c i2>c0:r:r g10>o0:y"},
      {".inputs d c\n.outputs q\n.latch d q re c 1\n",
       "i0:i:c i1:i:d i2:i:power_on g0:g:NOT 1 c0:c:q(D,C,P,Q,QN) o0:o:q",
       "i2>g0:power_on i1>c0:d:d i0>c0:c:c g0>c0:p:4 c0:q>o0:q"},
  };
  for (const auto& c : cases) {
    Imported imported(c.blif);
    const SchematicGraph graph = schematicGraph(imported.netlist, &imported.map.cells);
    std::string nodes, edges;
    for (const auto& node : graph.nodes) {
      nodes += (nodes.empty() ? "" : " ") + node.id + ":" + node.kind + ":" + node.label;
      if (node.kind != 'c') continue;
      std::string pins;
      for (const auto& pin : node.pins) pins += (pins.empty() ? "" : ",") + pin.name;
      nodes += "(" + pins + ")";
    }
    for (const auto& edge : graph.edges) {
      edges += (edges.empty() ? "" : " ") + graph.nodes[edge.from].id +
               (edge.fromPort.empty() ? "" : ":" + edge.fromPort) + ">" + graph.nodes[edge.to].id +
               (edge.toPort.empty() ? "" : ":" + edge.toPort) + ":" + edge.label;
    }
    EXPECT_EQ(nodes, c.nodes) << c.blif;
    EXPECT_EQ(edges, c.edges) << c.blif;
    const SchematicSize size = schematicSize(imported.netlist, &imported.map.cells);
    EXPECT_EQ(size.nodes, graph.nodes.size()) << c.blif;
    EXPECT_EQ(size.edges, graph.edges.size()) << c.blif;
    EXPECT_EQ(size.gates, graph.gates + graph.cells) << c.blif;
  }
}

// A cell's name in its record: the characters a record reads escaped.
TEST(DotWriter, CellNamesCannotLeaveTheirRecords) {
  Imported imported(".inputs d c\n.outputs q\n.latch d q re c\n");
  imported.map.cells[0].name = "a{b}|<c>\\\"d e";
  std::ostringstream dot;
  writeDot(dot, schematicGraph(imported.netlist, &imported.map.cells), "t");
  EXPECT_NE(dot.str().find("c0 [label=\"{{<d> D|<c> C}|a\\{b\\}\\|\\<c\\>\\\\\\\"d\\ e\\n"
                           "flipflop rising|{<q> Q|<qn> Q\u0305}}\", shape=record, style=bold];"),
            std::string::npos)
      << dot.str();
}

}  // namespace
