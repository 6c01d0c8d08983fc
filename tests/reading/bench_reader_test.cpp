#include "reading/bench_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Parsed {
  bool ok;
  std::string err;
};

Parsed parse(ImportedNetlist& netlist, std::string_view text) {
  std::ostringstream err;
  const bool ok = parseBench(text, "dir/t.bench", netlist, err);
  return {ok, err.str()};
}

std::vector<std::string> names(const ImportedNetlist& netlist,
                               std::span<const ImportedPort> ports) {
  std::vector<std::string> result;
  for (const ImportedPort& port : ports) result.emplace_back(netlist.signalName(port.signal));
  return result;
}

std::vector<std::string> inputNames(const ImportedNetlist& netlist, const ImportedGate& gate) {
  std::vector<std::string> result;
  for (const int32_t s : netlist.gateInputs(gate)) result.emplace_back(netlist.signalName(s));
  return result;
}

TEST(BenchReader, ReadsPortsAndGatesInFileOrder) {
  ImportedNetlist netlist;
  const Parsed result = parse(netlist,
                              "# c17 iscas example\n"
                              "INPUT(G1gat)\nINPUT(G3gat)\n"
                              "OUTPUT(G22gat)\n"
                              "\n"
                              "G22gat = nand(G10gat, G3gat, G1gat)\n"
                              "G10gat = NOT(G1gat)   # an inverter\n");
  ASSERT_TRUE(result.ok) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(netlist.name(), "t");
  EXPECT_EQ(names(netlist, netlist.inputs()), (std::vector<std::string>{"G1gat", "G3gat"}));
  EXPECT_EQ(names(netlist, netlist.outputs()), (std::vector<std::string>{"G22gat"}));
  EXPECT_EQ(netlist.outputs()[0].line, 4);
  ASSERT_EQ(netlist.gates().size(), 2u);
  const ImportedGate& nand = netlist.gates()[0];
  EXPECT_EQ(nand.kind, ImportedKind::NAND);
  EXPECT_EQ(netlist.signalName(nand.output), "G22gat");
  EXPECT_EQ(nand.line, 6);
  EXPECT_EQ(inputNames(netlist, nand), (std::vector<std::string>{"G10gat", "G3gat", "G1gat"}));
  EXPECT_EQ(netlist.gates()[1].kind, ImportedKind::NOT);
}

TEST(BenchReader, IsLiberalAboutCaseBlanksAndLineEnds) {
  const struct {
    const char* line;
    ImportedKind kind;
    std::vector<std::string> inputs;
  } cases[] = {
      {"y = and(a, b)", ImportedKind::AND, {"a", "b"}},
      {"y=Or(a,b,c)", ImportedKind::OR, {"a", "b", "c"}},
      {"  y\t=  NOR ( a ) ", ImportedKind::NOR, {"a"}},
      {"y = xor(a, b)\r", ImportedKind::XOR, {"a", "b"}},
      {"y = XNOR(a, a)", ImportedKind::XNOR, {"a", "a"}},
      {"y = BUFF(a)", ImportedKind::BUFFER, {"a"}},
      {"y = buf(a)#comment", ImportedKind::BUFFER, {"a"}},
      {"y = not(a)", ImportedKind::NOT, {"a"}},
      {"\xEF\xBB\xBFy = NAND(a, b)", ImportedKind::NAND, {"a", "b"}},
      // A flip-flop's second input is the common clock, named by lowering.
      {"y = dff(a)", ImportedKind::FLIPFLOP, {"a", ""}},
  };
  for (const auto& c : cases) {
    ImportedNetlist netlist;
    const Parsed result = parse(netlist, c.line);
    ASSERT_TRUE(result.ok) << c.line << ": " << result.err;
    ASSERT_EQ(netlist.gates().size(), 1u) << c.line;
    EXPECT_EQ(netlist.gates()[0].kind, c.kind) << c.line;
    EXPECT_EQ(netlist.signalName(netlist.gates()[0].output), "y") << c.line;
    EXPECT_EQ(inputNames(netlist, netlist.gates()[0]), c.inputs) << c.line;
  }
  ImportedNetlist netlist;
  ASSERT_TRUE(parse(netlist, "input ( a )\r\n  Output(a)\r\n").ok);
  EXPECT_EQ(names(netlist, netlist.inputs()), std::vector<std::string>{"a"});
  EXPECT_EQ(names(netlist, netlist.outputs()), std::vector<std::string>{"a"});
}

TEST(BenchReader, RefusesMalformedLinesNamingLineAndToken) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"INPUT(a)\ny = DFF(a, a)\n", "dir/t.bench:2: error: gate \"DFF\" takes one input, not 2\n"},
      {"y = mux(a, b)",
       "dir/t.bench:1: error: unknown gate \"mux\" (known: AND, OR, NAND, NOR, XOR, XNOR, NOT, "
       "BUFF, DFF)\n"},
      {"y = A\x01(a)",
       "dir/t.bench:1: error: unknown gate \"A\\x01\" (known: AND, OR, NAND, NOR, XOR, XNOR, "
       "NOT, BUFF, DFF)\n"},
      {"y = NOT(a, b)", "dir/t.bench:1: error: gate \"NOT\" takes one input, not 2\n"},
      {"y = BUFF(a, b, c)", "dir/t.bench:1: error: gate \"BUFF\" takes one input, not 3\n"},
      {"y = AND()", "dir/t.bench:1: error: gate \"AND\" has no inputs\n"},
      {"y = AND(a, b",
       "dir/t.bench:1: error: expected \")\" after \"b\", not the end of the line\n"},
      {"y = AND(a,, b)", "dir/t.bench:1: error: expected a name after \",\", not \",\"\n"},
      {"y = AND a, b", "dir/t.bench:1: error: expected \"(\" after \"AND\", not \"a\"\n"},
      {"y = (a)", "dir/t.bench:1: error: expected a name after \"=\", not \"(\"\n"},
      {"INPUT(a) x", "dir/t.bench:1: error: unexpected \"x\" at the end of the line\n"},
      {"INPUT()", "dir/t.bench:1: error: expected a name after \"INPUT\", not \")\"\n"},
      {"OUTPUT(a b)", "dir/t.bench:1: error: expected \")\" after \"a\", not \"b\"\n"},
      {"\n\ngarbage here",
       "dir/t.bench:3: error: expected INPUT(name), OUTPUT(name) or name = GATE(inputs), not "
       "\"garbage\"\n"},
      {"= AND(a)",
       "dir/t.bench:1: error: expected INPUT(name), OUTPUT(name) or name = GATE(inputs), not "
       "\"=\"\n"},
      {"INPUT(a)\nINPUT(a)",
       "dir/t.bench:2: error: signal \"a\" is defined twice (first on line 1)\n"},
      {"y = AND(a, b)\n# note\ny = OR(a, b)",
       "dir/t.bench:3: error: signal \"y\" is defined twice (first on line 1)\n"},
      {"INPUT(y)\ny = NOT(a)",
       "dir/t.bench:2: error: signal \"y\" is defined twice (first on line 1)\n"},
  };
  for (const auto& c : cases) {
    ImportedNetlist netlist;
    const Parsed result = parse(netlist, c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
}

TEST(BenchReader, WarnsAboutAnOutputDeclaredAgain) {
  ImportedNetlist netlist;
  const Parsed result = parse(netlist, "OUTPUT(y)\nOUTPUT(y)\ny = NOT(a)\nINPUT(a)\n");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.err, "dir/t.bench:2: warning: output \"y\" is declared again\n");
  EXPECT_EQ(netlist.outputs().size(), 1u);
}

}  // namespace
