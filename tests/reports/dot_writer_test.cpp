#include "reports/dot_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "reading/circuit_reader.h"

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

}  // namespace
