/*
 * Feeds description text to a Circuit and checks the wires, fanouts, names and messages that come
 * out, then checks how reading by file name fails. The parse helper turns one call into a success
 * flag and the message text, so both can be compared exactly while the circuit stays with the test
 * for inspection. One table holds input that is stepped over with a message or in silence, the
 * other input that stops the read. Wire numbers index the circuit's table directly, so the tests
 * look wires up by number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/circuit.h"

namespace {

struct Parsed {
  bool ok;
  std::string err;
};

// Fills the caller's circuit in place. The name "c.txt" serves as the file name in the messages,
// which is why the expected errors start with it.
Parsed parse(Circuit& circuit, std::string_view text) {
  std::ostringstream err;
  const bool ok = circuit.parseCircuit(text, "c.txt", err);
  return {ok, err.str()};
}

TEST(CircuitReader, BuildsTheHalfAdder) {
  Circuit circuit(MODE_LATE, 0);
  const Parsed result = parse(circuit,
                              "CIRCUIT half\nINPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\n"
                              "XOR 2 1 2 3\nAND 1 1 2 4\n");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(circuit.name, "half");
  // The highest number used is 4, so the table has slots 0 to 4. Number 0 is not mentioned
  // anywhere, and its slot stays null.
  ASSERT_EQ(circuit.wires.size(), 5u);
  EXPECT_EQ(circuit.wires[0].wire, nullptr);
  EXPECT_EQ(circuit.inputs.at("A"), circuit.wires[1].wire);
  // S is declared before C, yet C comes first: outputs are walked in name order, not in file
  // order.
  EXPECT_EQ(circuit.outputs.begin()->first, "C");
  const auto& fanout = circuit.wires[1].wire->fanout;
  ASSERT_EQ(fanout.size(), 2u);
  EXPECT_EQ(fanout[0]->type, XOR);
  // The first number of a gate line is its delay, then come the inputs and last the output: "XOR 2
  // 1 2 3" is delay 2, inputs 1 and 2, output 3.
  EXPECT_EQ(fanout[0]->delay, 2);
  EXPECT_EQ(fanout[0]->out, circuit.wires[3].wire);
  EXPECT_EQ(fanout[1]->type, AND);
  // The lists hold pointers, so equality here means that both wires share the same two gate
  // objects, in the same order.
  EXPECT_EQ(circuit.wires[2].wire->fanout, fanout);
  EXPECT_TRUE(circuit.wires[3].wire->fanout.empty());
}

TEST(CircuitReader, WireNamesComeFromTheFirstMention) {
  Circuit circuit(MODE_LATE, 0);
  ASSERT_TRUE(parse(circuit, "NOT 1 7 8\nINPUT in 7\nINPUT in 8\nINPUT other 7\n").ok);
  // The NOT line mentions wire 7 first and gives no name, so the wire is made with an empty one.
  // The later INPUT lines enter names in the inputs map but do not rename the wire.
  EXPECT_EQ(circuit.wires[7].wire->name, "");
  // A later INPUT line for the name replaces its wire.
  EXPECT_EQ(circuit.inputs.at("in"), circuit.wires[8].wire);
  EXPECT_EQ(circuit.inputs.at("other"), circuit.wires[7].wire);
  const Gate* inverter = circuit.wires[7].wire->fanout.at(0);
  EXPECT_EQ(inverter->type, NOT);
  EXPECT_EQ(inverter->in2, nullptr);
}

TEST(CircuitReader, GateOnOneWireTwiceStandsTwiceInItsFanout) {
  Circuit circuit(MODE_LATE, 0);
  ASSERT_TRUE(parse(circuit, "NAND 0 4 4 5").ok);
  const auto& fanout = circuit.wires[4].wire->fanout;
  // A fanout has one entry for each gate input the wire feeds, not one for each gate, so its size
  // is not a count of distinct gates.
  ASSERT_EQ(fanout.size(), 2u);
  EXPECT_EQ(fanout[0], fanout[1]);
}

TEST(CircuitReader, DelayTokensConvertAsAtoi) {
  Circuit circuit(MODE_LATE, 0);
  // As with atoi, leading digits count and the rest is dropped: "3ns" gives 3, while "ns" has no
  // digits and gives 0.
  ASSERT_TRUE(parse(circuit, "AND 3ns 1 2 3\nOR ns 1 2 4\nINVERTER +0 1 5\n").ok);
  const auto& fanout = circuit.wires[1].wire->fanout;
  EXPECT_EQ(fanout[0]->delay, 3);
  EXPECT_EQ(fanout[1]->delay, 0);
  EXPECT_EQ(fanout[2]->delay, 0);
}

// Inputs that are read to the end, with the messages they give.
TEST(CircuitReader, SteppedOverTable) {
  // In the second row the lower-case "and" is unknown, so each of its four numbers is then taken
  // for a keyword too, and reading recovers at INPUT. In "12x" the number ends before the x, which
  // becomes the next keyword.
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"", ""},
      {"and 3 1 2 4\nINPUT a 1\n",
       "Unrecognized keyword \"and.\"  Continuing ...\n"
       "Unrecognized keyword \"3.\"  Continuing ...\n"
       "Unrecognized keyword \"1.\"  Continuing ...\n"
       "Unrecognized keyword \"2.\"  Continuing ...\n"
       "Unrecognized keyword \"4.\"  Continuing ...\n"},
      {"INPUT a 12x\n", "Unrecognized keyword \"x.\"  Continuing ...\n"},
      // A keyword that ends the file without white space after it is not handled.
      {"INPUT a 1\nbogus", ""},
      {"INPUT a 1\nINPUT", ""},
      {"CIRCUIT one CIRCUIT two", ""},
  };
  for (const auto& c : cases) {
    Circuit circuit(MODE_LATE, 0);
    const Parsed result = parse(circuit, c.text);
    EXPECT_TRUE(result.ok) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
}

TEST(CircuitReader, LastStatementWithoutLineBreakIsApplied) {
  Circuit circuit(MODE_LATE, 0);
  // The closing 3 touches the end of the text and still counts, unlike a keyword in that place.
  // The second CIRCUIT statement replaces the name given by the first.
  ASSERT_TRUE(parse(circuit, "CIRCUIT one CIRCUIT two\nOUTPUT q 3").ok);
  EXPECT_EQ(circuit.name, "two");
  EXPECT_EQ(circuit.outputs.count("q"), 1u);
}

// Malformed statements end the read with a message naming file, line and token.
TEST(CircuitReader, MalformedTable) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"INPUT a 1\nINPUT b x\n", "Error:  c.txt:2: wire number \"x\" is not an integer.\n"},
      {"\nAND 1 1 99999999999 3\n",
       "Error:  c.txt:2: wire number \"99999999999\" does not fit in 32 bits.\n"},
      {"OUTPUT q -3\n", "Error:  c.txt:1: wire number \"-3\" is negative.\n"},
      {"NOT 1 1\n16777216\n", "Error:  c.txt:2: wire number \"16777216\" is above 16777215.\n"},
      {"XOR -1 1 2 3\n", "Error:  c.txt:1: delay \"-1\" is negative.\n"},
      {"XOR 4294967296ns 1 2 3\n",
       "Error:  c.txt:1: delay \"4294967296ns\" does not fit in 32 bits.\n"},
      {"INPUT a 1\nAND 1\n1 2",
       "Error:  c.txt:2: statement \"AND\" is cut short by the end of the file.\n"},
      {"CIRCUIT ", "Error:  c.txt:1: statement \"CIRCUIT\" is cut short by the end of the file.\n"},
      {"INPUT a", "Error:  c.txt:1: statement \"INPUT\" is cut short by the end of the file.\n"},
  };
  for (const auto& c : cases) {
    Circuit circuit(MODE_LATE, 0);
    const Parsed result = parse(circuit, c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
}

TEST(CircuitReader, HighestAllowedWireNumber) {
  Circuit circuit(MODE_LATE, 0);
  // The table is indexed by wire number, so this single line makes it 16777215 + 1 slots long.
  ASSERT_TRUE(parse(circuit, "INPUT top 16777215\n").ok);
  EXPECT_EQ(circuit.wires.size(), 16777216u);
}

TEST(CircuitReader, MissingFile) {
  Circuit circuit(MODE_LATE, 0);
  std::ostringstream err;
  EXPECT_FALSE(circuit.readCircuit("/nonexistent/dir/t", err));
  EXPECT_EQ(err.str(), "Error opening file /nonexistent/dir/t.txt\n");
  // A directory cannot be read as a description either.
  const std::string base = testing::TempDir() + "reader_directory_case";
  std::filesystem::create_directories(base + ".txt");
  std::ostringstream dirErr;
  EXPECT_FALSE(circuit.readCircuit(base, dirErr));
  EXPECT_EQ(dirErr.str(), "Error opening file " + base + ".txt\n");
  std::filesystem::remove(base + ".txt");
  // Nor a name with a NUL byte, although the file named by the part before
  // the NUL exists.
  const std::string cut = testing::TempDir() + "reader_nul_case";
  // The file is written without ".txt" because a name cut at the NUL would lose the suffix as
  // well. Without this file the open would fail in any case and the check would prove nothing.
  std::ofstream(cut) << "INPUT a 1\n";
  std::string withNul = cut;
  withNul += '\0';
  withNul += "zz";
  std::ostringstream nulErr;
  EXPECT_FALSE(circuit.readCircuit(withNul, nulErr));
  EXPECT_EQ(nulErr.str(), "Error opening file " + withNul + ".txt\n");
  std::filesystem::remove(cut);
}

}  // namespace
