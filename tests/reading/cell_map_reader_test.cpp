// The cell map: written by the import, read back and checked against the
// circuit; each malformed or mismatched line gives its message.

#include "reading/cell_map_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/circuit_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"

namespace {

// A flip-flop with an active-low reset and a latch with a value at
// power-on, lowered as gatesim-import lowers them: the circuit and the map
// it writes,
//   q flipflop rising d=0 clock=1 reset=2:low q=4 qn=8 gates=4,8-16
//   l latch high d=0 enable=3 init=1 power_on=6 q=5 qn=17 gates=5,17-21
class CellMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream messages;
    ImportedNetlist imported;
    ASSERT_TRUE(parseBlif(".model t\n.inputs d c r e\n.outputs q l\n"
                          ".subckt $_DFF_PN0_ C=c D=d Q=q R=r\n.latch d l ah e 1\n",
                          "t.blif", imported, messages));
    ASSERT_TRUE(lowerNetlist(imported, {}, "t.blif", lowered, messages));
    std::ostringstream description;
    writeDescription(lowered, description);
    ASSERT_TRUE(parseCircuit(description.str(), "t.txt", netlist, messages));
    std::ostringstream cells;
    writeCellMap(lowered.cells, "gatesim-import (gatesim) 1.0.0", cells);
    written = cells.str();
  }

  // The messages of reading `text` and checking it against the circuit;
  // empty when it is good.
  std::string messagesOf(const std::string& text) {
    std::ostringstream err;
    CellMap map;
    if (parseCellMap(text, "t.cells", map, err)) checkCellMap(map, netlist, "t.cells", err);
    return err.str();
  }

  LoweredNetlist lowered;
  Netlist netlist;
  std::string written;
};

constexpr const char* kHeader = "# gatesim cell map, version 1\n";

TEST_F(CellMapTest, WhatTheImportWritesReadsBackAsItsCells) {
  EXPECT_EQ(written,
            "# gatesim cell map, version 1, written by gatesim-import (gatesim) 1.0.0\n"
            "# NAME KIND EDGE d=D clock=C|enable=E [set=S:LEVEL] [reset=R:LEVEL] "
            "[init=V power_on=P] q=Q qn=QN gates=WIRES\n"
            "q flipflop rising d=0 clock=1 reset=2:low q=4 qn=8 gates=4,8-16\n"
            "l latch high d=0 enable=3 init=1 power_on=6 q=5 qn=17 gates=5,17-21\n");
  std::ostringstream err;
  CellMap map;
  ASSERT_TRUE(parseCellMap(written, "t.cells", map, err));
  ASSERT_TRUE(checkCellMap(map, netlist, "t.cells", err));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(map.writer, "written by gatesim-import (gatesim) 1.0.0");
  ASSERT_EQ(map.cells.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const StorageCell& read = map.cells[i];
    const StorageCell& made = lowered.cells[i];
    EXPECT_EQ(read.name, made.name);
    EXPECT_EQ(read.kind, made.kind);
    EXPECT_EQ(read.flags, made.flags);
    EXPECT_EQ(read.init, made.init);
    EXPECT_EQ(std::vector<int32_t>({read.d, read.clock, read.set, read.reset, read.powerOn, read.q,
                                    read.qn}),
              std::vector<int32_t>({made.d, made.clock, made.set, made.reset, made.powerOn, made.q,
                                    made.qn}));
    EXPECT_EQ(read.wires, made.wires);
    EXPECT_EQ(read.line, static_cast<int64_t>(i + 3));
    EXPECT_EQ(read.gates.size(), read.wires.size());  // a gate per wire
  }
  EXPECT_EQ(netlist.gates()[map.cells[0].gates[0]].out, 9);  // n1, the first NAND made
  // Blank lines, comments, blanks around fields and Windows line ends pass.
  EXPECT_EQ(messagesOf(std::string(kHeader) + "\n# a comment\r\n" +
                       "  q\tflipflop rising d=0 clock=1 reset=2:low q=4 qn=8 gates=4,8-16  \r\n"),
            "");
}

// A cell whose own Q feeds its D or its clock (a latch holding its value,
// as `.latch e e` writes it) is a feedback through the cell, not a pin on
// the model's inner wires: its map reads back.
TEST(CellMapFeedback, AQFeedingItsOwnPinsReadsBack) {
  for (const char* blif : {".model m\n.outputs e\n.latch e e\n",
                           ".model m\n.inputs d\n.outputs q\n.latch d q re q\n"}) {
    SCOPED_TRACE(blif);
    std::ostringstream messages;
    ImportedNetlist imported;
    ASSERT_TRUE(parseBlif(blif, "f.blif", imported, messages));
    LoweredNetlist lowered;
    ASSERT_TRUE(lowerNetlist(imported, {}, "f.blif", lowered, messages));
    std::ostringstream description;
    writeDescription(lowered, description);
    Netlist netlist;
    ASSERT_TRUE(parseCircuit(description.str(), "f.txt", netlist, messages));
    std::ostringstream cells;
    writeCellMap(lowered.cells, "gatesim-import (gatesim) 1.0.0", cells);
    CellMap map;
    std::ostringstream err;
    EXPECT_TRUE(parseCellMap(cells.str(), "f.cells", map, err) &&
                checkCellMap(map, netlist, "f.cells", err))
        << err.str();
  }
}

TEST_F(CellMapTest, AMalformedFileIsOneErrorAtItsLine) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "t.cells:1: error: the cell map is empty; its first line must be \"# gatesim cell map, "
           "version 1, ...\"\n"},
      {"CIRCUIT t\nINPUT a 0\n",
       "t.cells:1: error: not a gatesim cell map: its first line is \"CIRCUIT t\", not \"# gatesim "
       "cell map, version 1, ...\"\n"},
      {std::string(kHeader) + "q flipflop" + std::string(1, '\0') + " rising\n",
       "t.cells:2: error: the cell map holds a NUL byte: it is not a text file\n"},
      {"# gatesim cell map, version 2, written by a later gatesim\n",
       "t.cells:1: error: the cell map is of version 2, and this gatesim reads version 1 only\n"},
      {"# gatesim cell map, version one\n",
       "t.cells:1: error: the version \"one\" of the cell map is not a number\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(messagesOf(c.text), c.message) << c.text;
}

TEST_F(CellMapTest, EachMalformedLineGivesItsMessage) {
  const struct {
    const char* line;
    const char* message;  // after "t.cells:2: error: "
  } cases[] = {
      {"q", "cell \"q\" ends early: a cell line is NAME KIND EDGE and its fields"},
      {"q register rising d=0", "the kind \"register\" is neither flipflop nor latch"},
      {"q flipflop high d=0", "the edge \"high\" of a flip-flop is neither rising nor falling"},
      {"l latch rising d=0", "the level \"rising\" at which a latch is open is neither high nor low"},
      {"q flipflop rising d=0 enable=1",
       "\"enable=1\" is not a field of a flip-flop (d, clock, set, reset, init, power_on, q, qn, "
       "gates, each as KEY=VALUE)"},
      {"q flipflop rising d0", "\"d0\" is not a field of a flip-flop (d, clock, set, reset, init, "
                               "power_on, q, qn, gates, each as KEY=VALUE)"},
      {"q flipflop rising d=0 d=1", "the field \"d=1\" is given twice"},
      {"q flipflop rising d=0 clock=1 q=4 gates=4", "cell \"q\" lacks its field qn="},
      {"q flipflop rising d=x clock=1 q=4 qn=8 gates=4",
       "the wire \"x\" of d= is not a number from 0 to 16777215"},
      {"q flipflop rising d=16777216 clock=1 q=4 qn=8 gates=4",
       "the wire \"16777216\" of d= is not a number from 0 to 16777215"},
      {"q flipflop rising d=-1 clock=1 q=4 qn=8 gates=4",
       "the wire \"-1\" of d= is not a number from 0 to 16777215"},
      {"q flipflop rising d=0 clock=1 reset=2 q=4 qn=8 gates=4",
       "the value \"2\" of reset= is not WIRE:high or WIRE:low"},
      {"q flipflop rising d=0 clock=1 reset=2:up q=4 qn=8 gates=4",
       "the value \"2:up\" of reset= is not WIRE:high or WIRE:low"},
      {"q flipflop rising d=0 clock=1 set=s:low q=4 qn=8 gates=4",
       "the wire \"s\" of set= is not a number from 0 to 16777215"},
      {"q flipflop rising d=0 clock=1 init=1 q=4 qn=8 gates=4",
       "cell \"q\" has one of init= and power_on= without the other"},
      {"q flipflop rising d=0 clock=1 init=x power_on=6 q=4 qn=8 gates=4",
       "the value \"x\" of init= is neither 0 nor 1"},
      {"q flipflop rising d=0 clock=1 q=4 qn=8 gates=4,9-8",
       "gates=4,9-8: \"9-8\" is not a wire number or a range A-B of them (at most 64 wires)"},
      {"q flipflop rising d=0 clock=1 q=4 qn=8 gates=4,,8",
       "gates=4,,8: \"\" is not a wire number or a range A-B of them (at most 64 wires)"},
      {"q flipflop rising d=0 clock=1 q=4 qn=8 gates=4,0-16777215",
       "gates=4,0-16777215: \"4,0-16777215\" is not a wire number or a range A-B of them (at most "
       "64 wires)"},
      {"q flipflop rising d=0 clock=1 q=4 qn=8 gates=8-16",
       "gates=8-16 does not begin with q's wire 4"},
      {"q\x1b[2J flipflop rising d=0", "the token \"q\\x1b[2J\" holds a control byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messagesOf(std::string(kHeader) + c.line + "\n"),
              std::string("t.cells:2: error: ") + c.message + "\n")
        << c.line;
  }
}

TEST_F(CellMapTest, EachMismatchedLineNamesItsWire) {
  const struct {
    const char* line;
    const char* message;  // after "t.cells:2: error: cell NAME: "
  } cases[] = {
      // A wire that the circuit does not have.
      {"q flipflop rising d=99 clock=1 reset=2:low q=4 qn=8 gates=4,8-16",
       "wire 99 (d=) is not in the circuit"},
      {"q flipflop rising d=0 clock=1 reset=2:low q=4 qn=8 gates=4,8-15,99",
       "wire 99 (gates=) is not in the circuit"},
      // Wires driven otherwise than the model: a pin that is wrong, a kind
      // or edge that is wrong, a list in another order.
      {"q flipflop rising d=3 clock=1 reset=2:low q=4 qn=8 gates=4,8-16",
       "wire 15 is driven otherwise than the model says: the circuit has AND of 11 and 0, the "
       "model AND of 11 and 3"},
      {"q flipflop rising d=0 clock=1 reset=2:high q=4 qn=8 gates=4,8-16",
       "gates= lists 10 wires, and the model of a flip-flop with these pins has 11"},
      {"q flipflop rising d=0 clock=1 reset=2:low q=4 qn=9 gates=4,8-16",
       "qn=9 is not the model's Qn, which is wire 8 of gates="},
      {"q flipflop rising d=0 clock=1 reset=2:low q=4 qn=9 gates=4,9,8,10-16",
       "wire 8 is driven otherwise than the model says: the circuit has NAND of 16 and 2, the "
       "model NAND of 12 and 10"},
      {"q flipflop rising d=0 clock=1 reset=2:low q=4 qn=8 gates=4,8,10,9,11-16",
       "wire 10 is driven otherwise than the model says: the circuit has NAND of 13 and 2, the "
       "model NAND of 12 and 9"},
      {"l latch high d=0 enable=1 init=1 power_on=6 q=5 qn=17 gates=5,17-21",
       "wire 18 is driven otherwise than the model says: the circuit has NAND of 0 and 3, the "
       "model NAND of 0 and 1"},
      {"l latch high d=0 enable=3 q=5 qn=17 gates=5,17-21",
       "gates= lists 6 wires, and the model of a latch with these pins has 4"},
      // A wire driven by an input, by no gate, or the model's own.
      {"q flipflop rising d=0 clock=1 reset=2:low q=3 qn=8 gates=3,8-16",
       "wire 3 is an input of the circuit, where the model has NAND of 10 and 8"},
      {"l latch high d=0 enable=3 init=1 power_on=3 q=5 qn=17 gates=5,17-21",
       "the power-on input 3 (power_on=) drives no inverter, which the model reads"},
      {"q flipflop rising d=8 clock=1 reset=2:low q=4 qn=8 gates=4,8-16",
       "wire 8 (d=) is a wire of the model's own gates"},
  };
  for (const auto& c : cases) {
    const std::string name = c.line[0] == 'q' ? "q" : "l";
    EXPECT_EQ(messagesOf(std::string(kHeader) + c.line + "\n"),
              "t.cells:2: error: cell " + name + ": " + c.message + "\n")
        << c.line;
  }
}

TEST_F(CellMapTest, CellsMayNotShareNamesOrWires) {
  EXPECT_EQ(messagesOf(written + "q latch high d=0 enable=3 init=1 power_on=6 q=5 qn=17 gates=5,17-21\n"),
            "t.cells:5: error: cell q: a second cell of this name (the first is at line 3)\n");
  EXPECT_EQ(messagesOf(written + "m latch high d=0 enable=3 init=1 power_on=6 q=5 qn=17 gates=5,17-21\n"),
            "t.cells:5: error: cell m: wire 5 belongs to the cell l (line 4) too\n");
}

TEST_F(CellMapTest, ErrorsStopAtTwentyLinesAndACount) {
  std::string text = kHeader;
  for (int i = 0; i < 25; ++i) text += "q flipflop\n";
  const std::string messages = messagesOf(text);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 21);
  EXPECT_NE(messages.find("t.cells:21: error: cell \"q\" ends early"), std::string::npos);
  EXPECT_EQ(messages.substr(messages.rfind("t.cells:")), "t.cells: error: 5 more lines are malformed\n");
}

}  // namespace
