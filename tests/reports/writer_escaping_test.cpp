// Hostile names on every writer: nothing taken from a name, a circuit name
// or a file name reaches the output outside an escaped identifier, a string
// or a comment, and the readers of gatesim read back what the description
// writer wrote, statement for statement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/description_writer.h"
#include "reports/vcd_writer.h"
#include "reports/verilog_writer.h"
#include "tests/support/writer_checks.h"

namespace {

std::string bytes(int from, int to) {
  std::string text;
  for (int b = from; b <= to; ++b) text += static_cast<char>(b);
  return text;
}

struct HostileName {
  const char* what;
  std::string name;
};

const std::vector<HostileName>& hostileNames() {
  static const std::vector<HostileName> names = {
      {"a string closed and a file opened",
       "x\"); $fdisplay($fopen(\"p.sh\"), \"...\"); $display(\""},
      {"a line feed and a module", "a\nmodule evil; initial $system(\"touch p\"); endmodule\n//"},
      {"backslashes", "a\\b\\"},
      {"comment marks", "a*/b//c/*d"},
      {"a system task", "$finish"},
      {"a backquote", "`define x $system"},
      {"a keyword of Verilog-AMS", "wreal"},
      {"a keyword of Verilog", "module"},
      {"control bytes", bytes(0x00, 0x1f)},
      {"bytes from 0x7f", bytes(0x7f, 0xff)},
      {"a dollar and digits", "1$2"},
  };
  return names;
}

// A circuit whose name, input, output and second input names are `name`
// and forms of it, with a gate between them.
void hostileNetlist(const std::string& name, Netlist& netlist) {
  netlist.setName(name);
  netlist.ensureWire(0, name);
  netlist.ensureWire(1, name + "b");
  netlist.ensureWire(2, name + "y");
  netlist.setInput(name, 0);
  netlist.setInput(name + "b", 1);
  netlist.setOutput(name + "y", 2);
  netlist.setOutput(name + "alias", 2);
  netlist.addGate({AND, 1, 0, 1, 2});
  netlist.addGateWithWires({NOT, 0, 2, -1, 3});
  netlist.finish();
}

class WriterEscaping : public testing::TestWithParam<HostileName> {};

TEST_P(WriterEscaping, VerilogHoldsNothingButTheIntendedModulesAndTasks) {
  const std::string& name = GetParam().name;
  Netlist netlist;
  hostileNetlist(name, netlist);
  Stimulus stimulus = {{0, HIGH, 0}, {5, LOW, 1}};
  for (const VerilogStyle style : {VerilogStyle::INLINE, VerilogStyle::INSTANCES}) {
    for (const VerilogDump dump : {VerilogDump::ALL, VerilogDump::OUTPUTS}) {
      VerilogOptions options;
      options.moduleName = name;
      options.style = style;
      options.dump = dump;
      options.dumpFile = name + ".vcd";
      options.header = "Written from " + name + ".txt";
      std::ostringstream out;
      writeVerilog(netlist, stimulus, options, out);
      const writer_checks::VerilogScan scan = writer_checks::scanVerilog(out.str());
      SCOPED_TRACE(out.str());
      ASSERT_EQ(scan.problem, "");
      for (const std::string& task : scan.systemTasks) {
        EXPECT_TRUE(task == "$dumpfile" || task == "$dumpvars" || task == "$finish") << task;
      }
      EXPECT_EQ(scan.directives, std::vector<std::string>{"`timescale"});
      // The circuit, its testbench and, with instances, the one-gate modules.
      const auto gateModules =
          std::count_if(scan.modules.begin(), scan.modules.end(),
                        [](const std::string& m) { return m.rfind("gatesim$", 0) == 0; });
      EXPECT_EQ(scan.modules.size() - static_cast<size_t>(gateModules), 2u);
      EXPECT_EQ(gateModules, style == VerilogStyle::INSTANCES ? 2 : 0);
      EXPECT_EQ(scan.endmodules, scan.modules.size());
      EXPECT_EQ(std::count(scan.systemTasks.begin(), scan.systemTasks.end(), "$dumpfile"), 1);
      EXPECT_NE(out.str().find("$dumpfile(" + verilogString(name + ".vcd") + ");"),
                std::string::npos);
    }
  }
}

TEST_P(WriterEscaping, VcdHeaderIsOneTokenPerField) {
  const std::string& name = GetParam().name;
  Netlist netlist;
  hostileNetlist(name, netlist);
  std::ostringstream out;
  VcdWriter writer(netlist, {name, name, name}, out);
  writer.finish(0);
  EXPECT_EQ(writer_checks::vcdHeaderProblem(out.str()), "") << out.str();
}

TEST_P(WriterEscaping, DescriptionReadsBackStatementForStatement) {
  const std::string& name = GetParam().name;
  LoweredNetlist lowered;
  lowered.name = name;
  lowered.inputs = {{name, 0}, {name + "b", 1}};
  lowered.constants = {{name + "$true", 2, HIGH}};
  lowered.outputs = {{name + "y", 3}};
  lowered.gates = {{AND, 1, 0, 1, 4}, {OR, 0, 4, 2, 3}};
  lowered.wireCount = 5;
  std::ostringstream description;
  writeDescription(lowered, description);
  std::ostringstream vectors;
  RandomStimulusOptions options;
  options.period = 10;
  options.seed = 1;
  options.until = 20;
  writeRandomStimulus(lowered, options, vectors);
  Netlist read;
  Stimulus stimulus;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit(description.str(), "d.txt", read, messages));
  ASSERT_TRUE(parseStimulus(vectors.str(), "d_v.txt", read, stimulus, messages));
  EXPECT_EQ(messages.str(), "") << description.str() << vectors.str();
  EXPECT_EQ(read.name(), cleanToken(name));
  ASSERT_EQ(read.inputs().size(), 3u);
  EXPECT_EQ(read.inputs().begin()->first, cleanToken(name));
  EXPECT_EQ(read.outputs().size(), 1u);
  EXPECT_EQ(read.gates().size(), 2u);
  EXPECT_EQ(stimulus.size(), 1u + 3u * 2u);  // the constant, then 3 vectors of 2
}

INSTANTIATE_TEST_SUITE_P(Names, WriterEscaping, testing::ValuesIn(hostileNames()),
                         [](const testing::TestParamInfo<HostileName>& info) {
                           std::string label;
                           for (const char c : std::string(info.param.what)) {
                             label += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return label;
                         });

// The escaped forms themselves, where a reader depends on the exact bytes.
TEST(WriterEscapingForms, EachTargetHasItsOwnEscape) {
  struct Case {
    std::string in, identifier, string, comment, vcdReference, vcdText;
  };
  const Case cases[] = {
      {"plain_1$", "plain_1$", "\"plain_1$\"", "plain_1$", "plain_1$", "plain_1\\x24"},
      {"wreal", "\\wreal ", "\"wreal\"", "wreal", "wreal", "wreal"},
      {"sin", "\\sin ", "\"sin\"", "sin", "sin", "sin"},
      {"a\"b\\c", "\\a\"b\\c ", "\"a\\\"b\\\\c\"", "a\"b\\c", "\\a\\\"b\\\\c", "a\"b\\c"},
      {"a b\n`c", "\\a_x20b_x0a_x60c ", "\"a b\\012\\140c\"", "a b\\x0a`c", "\\a_x20b_x0a_x60c",
       "a b\\x0a`c"},
      {"\xc3\xa4$end", "\\_xc3_xa4$end ", "\"\\303\\244$end\"", "\\xc3\\xa4$end", "\\_xc3_xa4$end",
       "\\xc3\\xa4\\x24end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(verilogIdentifier(c.in), c.identifier);
    EXPECT_EQ(verilogString(c.in), c.string);
    EXPECT_EQ(verilogComment(c.in), c.comment);
    EXPECT_EQ(vcdReference(c.in), c.vcdReference);
    EXPECT_EQ(vcdText(c.in), c.vcdText);
  }
}

// The writers keep their tables by used wire: a circuit whose wire numbers
// are sparse (one at the top of the range) is written byte for byte as the
// same circuit with small numbers, since every name is its own.
TEST(WriterTables, SparseWireNumbersWriteAsDenseOnes) {
  auto written = [](std::string_view circuit) {
    Netlist netlist;
    Stimulus stimulus;
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(circuit, "c.txt", netlist, messages));
    EXPECT_TRUE(
        parseStimulus("H h INPUT A 0 1 INPUT B 3 0", "c_v.txt", netlist, stimulus, messages));
    EXPECT_EQ(messages.str(), "");
    std::ostringstream out;
    for (const VerilogStyle style : {VerilogStyle::INLINE, VerilogStyle::INSTANCES}) {
      VerilogOptions options;
      options.moduleName = "c";
      options.style = style;
      options.dumpFile = "c.vcd";
      writeVerilog(netlist, stimulus, options, out);
    }
    VcdWriter vcd(netlist, {"today", "test", "c"}, out);
    vcd.record(netlist.inputs().at("A"), HIGH, 0);
    vcd.record(netlist.outputs().at("Y"), LOW, 2);
    vcd.finish(60);
    return out.str();
  };
  EXPECT_EQ(written("INPUT A 16777215 INPUT B 0 OUTPUT Y 9000000 AND 1 16777215 0 9000000"),
            written("INPUT A 2 INPUT B 0 OUTPUT Y 1 AND 1 2 0 1"));
}

}  // namespace
