#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reading/circuit_reader.h"
#include "tests/fuzz/reference_readers.h"

namespace {

struct Parsed {
  bool ok;
  std::string err;
};

Parsed parse(Netlist& netlist, std::string_view text) {
  std::ostringstream err;
  const bool ok = parseCircuit(text, "c.txt", netlist, err);
  return {ok, err.str()};
}

TEST(CircuitReader, BuildsTheHalfAdder) {
  Netlist circuit;
  const Parsed result = parse(circuit,
                              "CIRCUIT half\nINPUT A 1\nINPUT B 2\nOUTPUT S 3\nOUTPUT C 4\n"
                              "XOR 2 1 2 3\nAND 1 1 2 4\n");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(circuit.name(), "half");
  ASSERT_EQ(circuit.slotCount(), 5u);
  EXPECT_FALSE(circuit.hasWire(0));
  EXPECT_EQ(circuit.inputs(), (NameMap{{"A", 1}, {"B", 2}}));
  EXPECT_EQ(circuit.outputs(), (NameMap{{"C", 4}, {"S", 3}}));
  EXPECT_EQ(circuit.wireName(3), "S");
  ASSERT_EQ(circuit.gates().size(), 2u);
  EXPECT_EQ(circuit.gates()[0], (Gate{XOR, 2, 1, 2, 3}));
  EXPECT_EQ(circuit.gates()[1], (Gate{AND, 1, 1, 2, 4}));
  const auto fanout = circuit.fanout(1);
  ASSERT_EQ(fanout.size(), 2u);
  EXPECT_EQ(fanout[0].out, 3);
  EXPECT_EQ(fanout[1].out, 4);
  EXPECT_EQ(circuit.fanout(2).size(), 2u);
  EXPECT_TRUE(circuit.fanout(3).empty());
}

TEST(CircuitReader, WireNamesComeFromTheFirstMention) {
  Netlist circuit;
  ASSERT_TRUE(parse(circuit, "NOT 1 7 8\nINPUT in 7\nINPUT in 8\nINPUT other 7\n").ok);
  EXPECT_EQ(circuit.wireName(7), "");
  EXPECT_TRUE(circuit.isInternal(7));
  EXPECT_TRUE(circuit.isInternal(8));
  // A later INPUT line for the name replaces its wire.
  EXPECT_EQ(circuit.inputs(), (NameMap{{"in", 8}, {"other", 7}}));
  EXPECT_EQ(circuit.gates()[0], (Gate{NOT, 1, 7, -1, 8}));
}

TEST(CircuitReader, GateOnOneWireTwiceIsOneFanoutEntry) {
  Netlist circuit;
  ASSERT_TRUE(parse(circuit, "NAND 0 4 4 5").ok);
  EXPECT_EQ(circuit.gates()[0], (Gate{NAND, 0, 4, 4, 5}));
  ASSERT_EQ(circuit.fanout(4).size(), 1u);
  EXPECT_EQ(circuit.fanout(4)[0].other, 4);
}

TEST(CircuitReader, DelayTokensConvertAsAtoi) {
  Netlist circuit;
  ASSERT_TRUE(parse(circuit, "AND 3ns 1 2 3\nOR ns 1 2 4\nINVERTER +0 1 5\n").ok);
  const auto gates = circuit.gates();
  EXPECT_EQ(gates[0].delay, 3);
  EXPECT_EQ(gates[1].delay, 0);
  EXPECT_EQ(gates[2].delay, 0);
}

// Inputs that are read to the end, with the messages they give.
TEST(CircuitReader, SteppedOverTable) {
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
    Netlist circuit;
    const Parsed result = parse(circuit, c.text);
    EXPECT_TRUE(result.ok) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
}

TEST(CircuitReader, LastStatementWithoutLineBreakIsApplied) {
  Netlist circuit;
  ASSERT_TRUE(parse(circuit, "CIRCUIT one CIRCUIT two\nOUTPUT q 3").ok);
  EXPECT_EQ(circuit.name(), "two");
  EXPECT_EQ(circuit.outputs().count("q"), 1u);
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
    Netlist circuit;
    const Parsed result = parse(circuit, c.text);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
  // The same amid plain gate lines, which are read another way: the same
  // message, 40 lines on.
  std::string before;
  for (int i = 0; i < 40; ++i) before += "NOT 1 1 2\n";
  for (const auto& c : cases) {
    const std::string text = c.text;
    const std::string after =
        text.ends_with('\n') ? std::string(4000, ' ') + "\nAND 1 1 2 3\nAND 1 1 2 3\n" : "";
    const std::string err = c.err;
    const size_t colon = err.find(':', err.find("c.txt:") + 6);
    const int line = std::stoi(err.substr(err.find("c.txt:") + 6));
    Netlist circuit;
    const Parsed result = parse(circuit, before + text + after);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.err, "Error:  c.txt:" + std::to_string(line + 40) + err.substr(colon)) << c.text;
  }
}

TEST(CircuitReader, HighestAllowedWireNumber) {
  Netlist circuit;
  ASSERT_TRUE(parse(circuit, "INPUT top 16777215\n").ok);
  EXPECT_EQ(circuit.slotCount(), 16777216u);
}

TEST(CircuitReader, MissingFile) {
  Netlist circuit;
  std::ostringstream err;
  EXPECT_FALSE(readCircuitFile("/nonexistent/dir/t.txt", circuit, err));
  EXPECT_EQ(err.str(), "Error opening file /nonexistent/dir/t.txt\n");
  // A directory cannot be read as a description either.
  const std::string base = testing::TempDir() + "reader_directory_case";
  std::filesystem::create_directories(base + ".txt");
  std::ostringstream dirErr;
  EXPECT_FALSE(readCircuitFile(base + ".txt", circuit, dirErr));
  EXPECT_EQ(dirErr.str(), "Error opening file " + base + ".txt\n");
  std::filesystem::remove(base + ".txt");
  // Nor a name with a NUL byte, although the file named by the part before
  // the NUL exists.
  const std::string cut = testing::TempDir() + "reader_nul_case";
  std::ofstream(cut) << "INPUT a 1\n";
  std::string withNul = cut;
  withNul += '\0';
  withNul += "zz";
  std::ostringstream nulErr;
  EXPECT_FALSE(readCircuitFile(withNul + ".txt", circuit, nulErr));
  EXPECT_EQ(nulErr.str(), "Error opening file " + withNul + ".txt\n");
  std::filesystem::remove(cut);
}

// Everything a reading leaves, as text: the outcome, the messages and the
// whole netlist, wire by wire and fan-out entry by entry.
std::string everything(const Netlist& n, bool ok, const std::string& err) {
  std::ostringstream out;
  out << ok << '\n' << err << "name " << n.name() << " slots " << n.slotCount() << " indices "
      << n.indexCount() << " dense " << n.isDense() << " max " << n.maxDelay() << " zero "
      << n.hasZeroDelay() << '\n';
  for (const NameMap* map : {&n.inputs(), &n.outputs()}) {
    for (const auto& [name, wire] : *map) out << name << '=' << wire << ' ';
    out << '\n';
  }
  for (const Gate& g : n.gates()) out << g.type << ' ' << g.delay << ' ' << g.in1 << ' ' << g.in2 << ' ' << g.out << '\n';
  n.forEachWire([&](int32_t number, int32_t index) {
    out << number << (n.isInternal(number) ? " internal " : " named ") << n.wireName(number) << ':';
    for (const FanoutEntry& e : n.fanout(index)) out << ' ' << e.out << '/' << e.other;
    out << '\n';
  });
  return out.str();
}

// Reading ahead on other threads leaves what one thread leaves: the same
// netlist, the same messages, the same first error on the same line, on
// texts cut into pieces of a few bytes so that every kind of statement
// falls at and across the pieces' starts: plain gate lines between INPUT and
// OUTPUT lines that name wires before and after the gates use them, gate
// lines spread over several lines, long runs of white space, CR LF line
// ends, unknown words, numbers read the long way, a byte-order mark, and an
// error at any place, late ones among them.
TEST(CircuitReader, ReadingAheadChangesNothing) {
  std::mt19937 random(5);
  const auto below = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  const char* const keywords[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT", "INVERTER"};
  const char* const odd[] = {
      "AND 3ns 1 2 3\n",       "AND 1\n2\n3 4\n",  "OR 1 2\r\n\r\n3 4\r\n", "bogus ",
      "\n\n\n\n        \n\n",  "\t\v\f\r\n",       "NOT 1 12345678 9\n",    "INPUT a 7\n",
      "OUTPUT q 12\n",         "CIRCUIT big\n",    "NAND 2 +5 6 7\n",       "OUTPUT q 3x\n"};
  const char* const errors[] = {"AND 1 1 x 3\n", "OUTPUT z -1\n", "NOT -2 1 2\n", "NOR 1 1 16777216 2\n"};
  int texts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::string text = trial % 7 == 0 ? "\xEF\xBB\xBF" : "";
    const int lines = 20 + below(200);
    const int errorAt = below(3) == 0 ? below(lines) : -1;
    for (int l = 0; l < lines; ++l) {
      if (l == errorAt) text += errors[below(std::size(errors))];
      if (below(5) == 0) {
        text += odd[below(std::size(odd))];
        continue;
      }
      const char* keyword = keywords[below(std::size(keywords))];
      text += keyword;
      const bool one = keyword[1] == 'O' || keyword[0] == 'I';
      for (int k = 0; k < (one ? 3 : 4); ++k) text += ' ' + std::to_string(below(k == 0 ? 6 : 40));
      text += below(8) == 0 ? "\r\n" : "\n";
    }
    if (below(4) == 0) text.resize(text.size() - static_cast<size_t>(below(30)));

    Netlist alone;
    std::ostringstream aloneErr;
    const bool aloneOk = parseCircuit(text, "c.txt", alone, aloneErr, nullptr, {1, 0});
    const std::string want = everything(alone, aloneOk, aloneErr.str());
    texts += !aloneOk;
    for (const size_t piece : {1, 9, 40, 300}) {
      for (const int32_t threads : {2, 5}) {
        Netlist ahead;
        std::ostringstream aheadErr;
        const bool aheadOk = parseCircuit(text, "c.txt", ahead, aheadErr, nullptr, {threads, piece});
        ASSERT_EQ(everything(ahead, aheadOk, aheadErr.str()), want)
            << "pieces of " << piece << " bytes, " << threads << " threads:\n" << text;
      }
    }
  }
  EXPECT_GT(texts, 50);  // texts that end in an error
}

// Long descriptions of gate lines, most of them plain, some with the forms
// that the quick reading of a whole line leaves to the long way: odd white
// space and long runs of it, eight or more digits, numbers at and past the
// limit, signs, letters, control bytes, words near the gate keywords, and
// every kind of error, at every distance from the end of the text. The
// reader comes to what the plain reference reader comes to: the same
// circuit, the same outcome, the error on the same line.
TEST(CircuitReader, LongTextsAgreeWithTheReferenceReader) {
  std::mt19937 random(11);
  const auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
  using namespace std::literals;
  const std::string_view keywords[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT", "INVERTER",
                                       "AN", "ORR", "INVERTERS", "NOTT", "and", "NAN\x01", "NO\0T"sv};
  const char* const spaces[] = {" ", " ", " ", "\t", "\r\n", "\n\n", "\v\f",
                                "                                                  "};
  const char* const odd[] = {"12345678", "16777215", "16777216", "-3", "+4", "7x", "x",
                             "0009", "\x01", "999999999", "2147483648", ""};
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text = random() % 2 ? "CIRCUIT c\nINPUT a 1\n" : "";
    const int lines = 2 + static_cast<int>(random() % 12);
    for (int l = 0; l < lines; ++l) {
      const bool plain = random() % 4 != 0;
      const std::string_view keyword = plain ? keywords[random() % 8] : pick(keywords);
      text += keyword;
      const int items = keyword == "NOT" || keyword == "INVERTER" ? 3 : 4;
      for (int k = 0; k < items; ++k) {
        text += plain ? " " : pick(spaces);
        if (!plain && random() % 5 == 0) {
          text += pick(odd);
        } else {
          text += std::to_string(random() % (random() % 2 ? 10 : 2000000));
        }
      }
      text += plain ? "\n" : pick(spaces);
    }
    // Cut at a random place, often inside the last lines.
    if (random() % 2) text.resize(text.size() - random() % std::min<size_t>(text.size(), 80));

    Netlist read;
    std::ostringstream err;
    std::vector<CircuitStatement> statements;
    const bool ok = parseCircuit(text, "c.txt", read, err, &statements);
    // Each statement names the line its keyword is on, and each gate its
    // place in the netlist.
    size_t gates = 0;
    for (const CircuitStatement& statement : statements) {
      const auto offset = static_cast<size_t>(statement.text.data() - text.data());
      if (statement.kind == CircuitStatement::Kind::Gate) {
        EXPECT_EQ(statement.line, 1 + std::count(text.begin(), text.begin() + offset, '\n')) << text;
        EXPECT_EQ(statement.gate, gates++) << text;
      }
    }
    EXPECT_EQ(gates, read.gates().size()) << text;
    Netlist expected;
    const reference::Outcome want = reference::readCircuit(text, expected);
    expected.finish();
    ASSERT_EQ(ok, want.ok) << text;
    const std::string messages = err.str();
    if (!ok) {
      const size_t last = messages.rfind("Error:  ");
      ASSERT_NE(last, std::string::npos) << text;
      EXPECT_TRUE(messages.substr(last).starts_with("Error:  c.txt:" + std::to_string(want.errorLine) + ":"))
          << text << messages;
    }
    ASSERT_EQ(read.gates().size(), expected.gates().size()) << text;
    EXPECT_TRUE(std::equal(read.gates().begin(), read.gates().end(), expected.gates().begin())) << text;
    EXPECT_EQ(read.inputs(), expected.inputs()) << text;
    EXPECT_EQ(read.slotCount(), expected.slotCount()) << text;
  }
}

}  // namespace
