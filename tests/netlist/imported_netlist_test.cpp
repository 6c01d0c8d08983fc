#include "netlist/lowering.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The gates as description lines ("AND 1 0 1 2", "NOT 1 0 2"), for
// comparisons that print readably.
std::vector<std::string> lines(const std::vector<Gate>& gates) {
  std::vector<std::string> result;
  for (const Gate& gate : gates) {
    std::string line(gateKeyword(gate.type));
    line.append(" ").append(std::to_string(gate.delay));
    line.append(" ").append(std::to_string(gate.in1));
    if (gate.type != NOT) line.append(" ").append(std::to_string(gate.in2));
    line.append(" ").append(std::to_string(gate.out));
    result.push_back(line);
  }
  return result;
}

// A netlist whose inputs are `inputs` (wires 0, 1, ...) and whose one gate
// drives the output y (the next wire); a COVER takes `cubes`, each an input
// plane, all with the output column `column`.
ImportedNetlist oneGate(ImportedKind kind, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& cubes = {}, char column = '1') {
  ImportedNetlist netlist;
  for (const std::string& name : inputs) netlist.addInput(netlist.signal(name), 1);
  const int32_t y = netlist.signal("y");
  netlist.addOutput(y, 1);
  netlist.addGate(kind, y, 2);
  for (const std::string& name : inputs) netlist.addGateInput(netlist.signal(name));
  if (column == '0') netlist.setOffSet();
  for (const std::string& cube : cubes) netlist.addCube(cube);
  return netlist;
}

struct Lowered {
  bool ok;
  LoweredNetlist netlist;
  std::string err;
};

Lowered lower(const ImportedNetlist& netlist, const DelayOptions& delays = {}) {
  Lowered result;
  std::ostringstream err;
  result.ok = lowerNetlist(netlist, delays, "n.blif", result.netlist, err);
  result.err = err.str();
  return result;
}

TEST(ImportedNetlist, NamesSignalsOnceEachAndGrows) {
  ImportedNetlist netlist;
  std::vector<int32_t> numbers;
  for (int i = 0; i < 5000; ++i) {
    numbers.push_back(netlist.signal(std::string("n").append(std::to_string(i))));
  }
  ASSERT_EQ(netlist.signalCount(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const std::string name = std::string("n").append(std::to_string(i));
    EXPECT_EQ(numbers[i], i);
    EXPECT_EQ(netlist.signal(name), i);
    EXPECT_EQ(netlist.findSignal(name), i);
    EXPECT_EQ(netlist.signalName(i), name);
  }
  EXPECT_EQ(netlist.findSignal("n5000"), -1);
  EXPECT_EQ(netlist.findSignal(""), -1);
  // Several at once: a name that comes twice in one batch is one signal.
  std::vector<int32_t> batch;
  const std::vector<std::string_view> names = {"n7", "new", "n7", "new", "other"};
  netlist.signals(names, batch);
  EXPECT_EQ(batch, (std::vector<int32_t>{7, 5000, 7, 5000, 5001}));
  EXPECT_EQ(netlist.signalCount(), 5002u);
}

TEST(ImportedNetlist, EverySignalHasOneDriver) {
  ImportedNetlist netlist;
  const int32_t a = netlist.signal("a");
  const int32_t y = netlist.signal("y");
  EXPECT_EQ(netlist.driver(a), ImportedNetlist::NO_DRIVER);
  EXPECT_TRUE(netlist.addInput(a, 3));
  EXPECT_FALSE(netlist.addInput(a, 4));
  EXPECT_FALSE(netlist.addGate(ImportedKind::NOT, a, 5));
  EXPECT_TRUE(netlist.addGate(ImportedKind::NOT, y, 6));
  EXPECT_FALSE(netlist.addGate(ImportedKind::AND, y, 7));
  EXPECT_FALSE(netlist.addInput(y, 8));
  EXPECT_EQ(netlist.driver(a), ImportedNetlist::PRIMARY_INPUT);
  EXPECT_EQ(netlist.driver(y), 0);
  EXPECT_EQ(netlist.definitionLine(a), 3);
  EXPECT_EQ(netlist.definitionLine(y), 6);
  EXPECT_EQ(netlist.definitionLine(netlist.signal("z")), 0);
  EXPECT_TRUE(netlist.addOutput(y, 9));
  EXPECT_FALSE(netlist.addOutput(y, 10));
  EXPECT_EQ(netlist.outputs().size(), 1u);
  EXPECT_EQ(netlist.gates().size(), 1u);
}

TEST(ImportedNetlist, KeepsInputsAndCubesPerGate) {
  ImportedNetlist netlist;
  netlist.addGate(ImportedKind::COVER, netlist.signal("y"), 1);
  netlist.addGateInput(netlist.signal("a"));
  netlist.addGateInput(netlist.signal("b"));
  netlist.addCube("1-");
  netlist.addCube("01");
  netlist.addGate(ImportedKind::COVER, netlist.signal("z"), 2);
  netlist.addGateInput(netlist.signal("y"));
  netlist.setOffSet();
  netlist.addCube("0");
  const ImportedGate& first = netlist.gates()[0];
  const ImportedGate& second = netlist.gates()[1];
  const auto inputs = netlist.gateInputs(first);
  EXPECT_EQ(std::vector<int32_t>(inputs.begin(), inputs.end()), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(netlist.cube(first, 0), "1-");
  EXPECT_EQ(netlist.cube(first, 1), "01");
  EXPECT_FALSE(first.offSet);
  EXPECT_EQ(netlist.gateInputs(second)[0], 0);
  EXPECT_EQ(netlist.cube(second, 0), "0");
  EXPECT_TRUE(second.offSet);
}

TEST(Lowering, GatesBecomeTreesOfTwoInputGates) {
  const struct {
    ImportedKind kind;
    std::vector<std::string> inputs;
    std::vector<std::string> gates;
  } cases[] = {
      {ImportedKind::AND, {"a", "b"}, {"AND 1 0 1 2"}},
      {ImportedKind::AND, {"a"}, {"AND 1 0 0 1"}},
      {ImportedKind::OR, {"a"}, {"AND 1 0 0 1"}},
      {ImportedKind::XOR, {"a"}, {"AND 1 0 0 1"}},
      {ImportedKind::BUFFER, {"a"}, {"AND 1 0 0 1"}},
      {ImportedKind::NAND, {"a"}, {"NOT 1 0 1"}},
      {ImportedKind::NOR, {"a"}, {"NOT 1 0 1"}},
      {ImportedKind::XNOR, {"a"}, {"NOT 1 0 1"}},
      {ImportedKind::NOT, {"a"}, {"NOT 1 0 1"}},
      {ImportedKind::XNOR, {"a", "b"}, {"XNOR 1 0 1 2"}},
      {ImportedKind::OR, {"a", "b", "c"}, {"OR 0 0 1 4", "OR 1 4 2 3"}},
      {ImportedKind::NAND, {"a", "b", "c", "d"}, {"AND 0 0 1 5", "AND 0 2 3 6", "NAND 1 5 6 4"}},
      {ImportedKind::NOR, {"a", "b", "c", "d", "e"},
       {"OR 0 0 1 7", "OR 0 7 2 6", "OR 0 3 4 8", "NOR 1 6 8 5"}},
      {ImportedKind::XNOR, {"a", "b", "c"}, {"XOR 0 0 1 4", "XNOR 1 4 2 3"}},
      // The same signal twice is two inputs of one gate.
      {ImportedKind::AND, {"a", "a"}, {"AND 1 0 0 1"}},
  };
  for (const auto& c : cases) {
    ImportedNetlist netlist = oneGate(c.kind, c.inputs);
    const Lowered result = lower(netlist);
    ASSERT_TRUE(result.ok) << result.err;
    EXPECT_EQ(lines(result.netlist.gates), c.gates) << c.inputs.size() << " inputs";
    EXPECT_EQ(result.err, "");
  }
}

TEST(Lowering, SmallCoversBecomeTheGateOfTheirTruthTable) {
  const struct {
    std::vector<std::string> cubes;
    char column;
    const char* gate;
  } cases[] = {
      {{"11"}, '1', "AND 1 0 1 2"},
      {{"1-", "-1"}, '1', "OR 1 0 1 2"},
      {{"11", "10", "01"}, '1', "OR 1 0 1 2"},
      {{"0-", "-0"}, '1', "NAND 1 0 1 2"},
      {{"11"}, '0', "NAND 1 0 1 2"},
      {{"00"}, '1', "NOR 1 0 1 2"},
      {{"1-", "-1"}, '0', "NOR 1 0 1 2"},
      {{"00"}, '0', "OR 1 0 1 2"},
      {{"01", "10"}, '1', "XOR 1 0 1 2"},
      {{"00", "11"}, '0', "XOR 1 0 1 2"},
      {{"00", "11"}, '1', "XNOR 1 0 1 2"},
      {{"10", "01"}, '0', "XNOR 1 0 1 2"},
      {{"1-"}, '1', "AND 1 0 0 2"},   // the first input alone
      {{"-1"}, '1', "AND 1 1 1 2"},   // the second
      {{"0-"}, '1', "NOT 1 0 2"},
      {{"-1"}, '0', "NOT 1 1 2"},
  };
  for (const auto& c : cases) {
    const Lowered result = lower(oneGate(ImportedKind::COVER, {"a", "b"}, c.cubes, c.column));
    ASSERT_TRUE(result.ok) << result.err;
    EXPECT_EQ(lines(result.netlist.gates), std::vector<std::string>{c.gate})
        << c.cubes[0] << " ... " << c.column;
  }
  const struct {
    const char* cube;
    char column;
    const char* gate;
  } single[] = {
      {"1", '1', "AND 1 0 0 1"},
      {"0", '1', "NOT 1 0 1"},
      {"1", '0', "NOT 1 0 1"},
      {"0", '0', "AND 1 0 0 1"},
  };
  for (const auto& c : single) {
    const Lowered result = lower(oneGate(ImportedKind::COVER, {"a"}, {c.cube}, c.column));
    EXPECT_EQ(lines(result.netlist.gates), std::vector<std::string>{c.gate})
        << c.cube << " " << c.column;
  }
}

TEST(Lowering, OtherCoversBecomeSumsOfProducts) {
  const struct {
    std::vector<std::string> inputs;
    std::vector<std::string> cubes;
    char column;
    std::vector<std::string> gates;
  } cases[] = {
      // A multiplexer: one inverter for c, shared by the cubes that need it.
      {{"a", "b", "c"}, {"1-0", "-11"}, '1',
       {"NOT 0 2 4", "AND 0 0 4 5", "AND 0 1 2 6", "OR 1 5 6 3"}},
      {{"a", "b", "c"}, {"0-0", "-00", "1-1"}, '1',
       {"NOT 0 0 4", "NOT 0 2 5", "AND 0 4 5 6", "NOT 0 1 7", "AND 0 7 5 8", "AND 0 0 2 9",
        "OR 0 6 8 10", "OR 1 10 9 3"}},
      // One cube: its AND tree, inverted at the root for an off-set.
      {{"a", "b", "c"}, {"110"}, '0', {"NOT 0 2 4", "AND 0 0 1 5", "NAND 1 5 4 3"}},
      {{"a", "b", "c"}, {"--0"}, '1', {"NOT 1 2 3"}},
      {{"a", "b", "c"}, {"--0"}, '0', {"AND 1 2 2 3"}},
      // A cube of one literal is a term without an AND.
      {{"a", "b", "c"}, {"1--", "-11"}, '0', {"AND 0 1 2 4", "NOR 1 0 4 3"}},
      // Two inputs, but no gate of its own: a AND NOT b.
      {{"a", "b"}, {"10"}, '1', {"NOT 0 1 3", "AND 1 0 3 2"}},
      // Binary-constant but not written as a constant: kept as logic.
      {{"a"}, {"1", "0"}, '1', {"NOT 0 0 2", "OR 1 0 2 1"}},
  };
  for (const auto& c : cases) {
    const Lowered result = lower(oneGate(ImportedKind::COVER, c.inputs, c.cubes, c.column));
    ASSERT_TRUE(result.ok) << result.err;
    EXPECT_EQ(lines(result.netlist.gates), c.gates) << c.cubes[0] << " ... " << c.column;
    // Every gate but the root makes a wire of its own.
    EXPECT_EQ(result.netlist.wireCount, static_cast<int32_t>(c.inputs.size() + c.gates.size()));
  }
}

TEST(Lowering, ConstantsBecomeInputsWhenUsed) {
  ImportedNetlist netlist;
  const int32_t a = netlist.signal("a");
  netlist.addInput(a, 1);
  auto constant = [&](const char* name, std::vector<std::string> inputs,
                      std::vector<std::string> cubes, bool offSet) {
    netlist.addGate(ImportedKind::COVER, netlist.signal(name), 2);
    for (const std::string& input : inputs) netlist.addGateInput(netlist.signal(input));
    if (offSet) netlist.setOffSet();
    for (const std::string& cube : cubes) netlist.addCube(cube);
  };
  constant("$false", {}, {}, false);
  constant("$true", {}, {""}, false);
  constant("$undef", {}, {}, false);
  constant("unused", {}, {""}, false);
  constant("high", {"a", "a"}, {"--"}, false);
  constant("low", {"a"}, {"-"}, true);
  const int32_t y = netlist.signal("y");
  netlist.addGate(ImportedKind::AND, y, 3);
  for (const char* name : {"$true", "$undef", "high", "low", "$false"}) {
    netlist.addGateInput(netlist.signal(name));
  }
  netlist.addOutput(y, 4);
  netlist.addOutput(netlist.signal("$false"), 5);
  const Lowered result = lower(netlist);
  ASSERT_TRUE(result.ok) << result.err;
  const auto& constants = result.netlist.constants;
  ASSERT_EQ(constants.size(), 5u);
  const struct {
    const char* name;
    int32_t wire;
    LogicValue value;
  } expected[] = {{"$false", 1, LOW},
                  {"$true", 2, HIGH},
                  {"$undef", 3, UNDEFINED},
                  {"high", 4, HIGH},
                  {"low", 5, LOW}};
  for (size_t i = 0; i < constants.size(); ++i) {
    EXPECT_EQ(constants[i].name, expected[i].name);
    EXPECT_EQ(constants[i].wire, expected[i].wire) << expected[i].name;
    EXPECT_EQ(constants[i].value, expected[i].value) << expected[i].name;
  }
  ASSERT_EQ(result.netlist.outputs.size(), 2u);
  EXPECT_EQ(result.netlist.outputs[1].name, "$false");
  EXPECT_EQ(result.netlist.outputs[1].wire, 1);
  // y is wire 6: no wire for the unused constant; the constants drive no gate.
  EXPECT_EQ(lines(result.netlist.gates),
            (std::vector<std::string>{"AND 0 2 3 8", "AND 0 8 4 7", "AND 0 5 1 9", "AND 1 7 9 6"}));
}

TEST(Lowering, NumbersInputsFirstThenSignalsByDefinition) {
  ImportedNetlist netlist;
  // Used before it is defined, and the input declared last.
  const int32_t y = netlist.signal("y");
  netlist.addOutput(y, 1);
  netlist.addGate(ImportedKind::OR, y, 2);
  netlist.addGateInput(netlist.signal("t"));
  netlist.addGateInput(netlist.signal("in"));
  netlist.addGateInput(netlist.signal("t"));
  netlist.addGate(ImportedKind::NOT, netlist.signal("t"), 3);
  netlist.addGateInput(netlist.signal("in"));
  netlist.addInput(netlist.signal("in"), 4);
  const Lowered result = lower(netlist);
  ASSERT_TRUE(result.ok) << result.err;
  EXPECT_EQ(result.netlist.inputs[0].name, "in");
  EXPECT_EQ(result.netlist.inputs[0].wire, 0);
  EXPECT_EQ(result.netlist.outputs[0].wire, 1);
  EXPECT_EQ(lines(result.netlist.gates),
            (std::vector<std::string>{"OR 0 2 0 3", "OR 1 3 2 1", "NOT 1 0 2"}));
  EXPECT_EQ(result.netlist.wireCount, 4);
}

TEST(Lowering, DelaysGoToTheRoots) {
  const ImportedNetlist netlist = oneGate(ImportedKind::NAND, {"a", "b", "c"});
  DelayOptions fixed;
  fixed.delay = 7;
  EXPECT_EQ(lines(lower(netlist, fixed).netlist.gates),
            (std::vector<std::string>{"AND 0 0 1 4", "NAND 7 4 2 3"}));

  // Random delays: one draw per imported gate, within the bounds, the same
  // for the same seed.
  ImportedNetlist many;
  std::vector<std::string_view> names;
  for (int i = 0; i < 200; ++i) {
    const int32_t out = many.signal(std::string("s").append(std::to_string(i)));
    many.addGate(ImportedKind::AND, out, i + 1);
    for (int k = 0; k < 3; ++k) many.addGateInput(many.signal("a"));
  }
  many.addInput(many.signal("a"), 300);
  DelayOptions random;
  random.random = true;
  random.min = 2;
  random.max = 5;
  random.seed = 99;
  const Lowered first = lower(many, random);
  ASSERT_TRUE(first.ok) << first.err;
  std::set<int32_t> seen;
  for (size_t g = 0; g < first.netlist.gates.size(); ++g) {
    const int32_t delay = first.netlist.gates[g].delay;
    if (g % 2 == 0) {
      EXPECT_EQ(delay, 0) << "inner gate " << g;
    } else {
      EXPECT_GE(delay, 2);
      EXPECT_LE(delay, 5);
      seen.insert(delay);
    }
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(lower(many, random).netlist.gates, first.netlist.gates);
  random.seed = 100;
  EXPECT_NE(lower(many, random).netlist.gates, first.netlist.gates);
}

TEST(Lowering, UndefinedSignalsAndUndrivenOutputsAreErrors) {
  ImportedNetlist netlist;
  netlist.addInput(netlist.signal("a"), 1);
  netlist.addOutput(netlist.signal("nothing"), 2);
  netlist.addGate(ImportedKind::AND, netlist.signal("y"), 3);
  netlist.addGateInput(netlist.signal("a"));
  netlist.addGateInput(netlist.signal("q\x01"));
  netlist.addGate(ImportedKind::NOT, netlist.signal("z"), 4);
  netlist.addGateInput(netlist.signal("q\x01"));
  const Lowered result = lower(netlist);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.err,
            "n.blif:3: error: signal \"q\\x01\" is used but never defined\n"
            "n.blif:2: error: output \"nothing\" is never driven\n");

  ImportedNetlist many;
  many.addGate(ImportedKind::OR, many.signal("y"), 1);
  for (int i = 0; i < 25; ++i) {
    many.addGateInput(many.signal(std::string("u").append(std::to_string(i))));
  }
  const Lowered more = lower(many);
  EXPECT_FALSE(more.ok);
  EXPECT_NE(more.err.find("n.blif:1: error: signal \"u19\" is used but never defined\n"
                          "n.blif: error: 5 more signals are never defined\n"),
            std::string::npos)
      << more.err;
}

TEST(Lowering, RenamesNamesThatGatesimCannotHold) {
  ImportedNetlist netlist;
  netlist.addInput(netlist.signal("a\x01"), 1);
  netlist.addInput(netlist.signal("a_x01"), 2);
  netlist.addInput(netlist.signal("caf\xc3\xa9"), 3);
  const int32_t out = netlist.signal("out\x7f");
  netlist.addOutput(out, 4);
  netlist.addGate(ImportedKind::AND, out, 5);
  netlist.addGateInput(netlist.signal("a\x01"));
  netlist.addGateInput(netlist.signal("a_x01"));
  netlist.addOutput(netlist.signal("a\x01"), 6);
  const Lowered result = lower(netlist);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.netlist.inputs[0].name, "a_x01_");
  EXPECT_EQ(result.netlist.inputs[1].name, "a_x01");
  EXPECT_EQ(result.netlist.inputs[2].name, "caf\xc3\xa9");
  EXPECT_EQ(result.netlist.outputs[0].name, "out_x7f");
  EXPECT_EQ(result.netlist.outputs[1].name, "a_x01_");
  EXPECT_EQ(result.netlist.outputs[1].wire, 0);
  EXPECT_EQ(result.err,
            "n.blif: warning: 2 names hold bytes that gatesim cannot show, renamed: "
            "\"a\\x01\" as a_x01_, \"out\\x7f\" as out_x7f\n");
}

TEST(Lowering, WarnsAboutLoopsAndKeepsThem) {
  // y = NAND(a, z), z = NAND(b, y): a latch; w hangs behind it.
  ImportedNetlist netlist;
  for (const char* name : {"a", "b"}) netlist.addInput(netlist.signal(name), 1);
  auto gate = [&](const char* out, const char* in1, const char* in2, int64_t line) {
    netlist.addGate(ImportedKind::NAND, netlist.signal(out), line);
    netlist.addGateInput(netlist.signal(in1));
    netlist.addGateInput(netlist.signal(in2));
  };
  gate("w", "y", "y", 4);
  gate("y", "a", "z", 5);
  gate("z", "b", "y", 6);
  const Lowered result = lower(netlist);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.netlist.gates.size(), 3u);
  EXPECT_EQ(result.err,
            "n.blif:5: warning: signal \"y\" lies on a combinational loop (3 gates lie on "
            "loops or behind them); gatesim simulates it, but the loop may oscillate or stay "
            "undefined\n");
}

TEST(Lowering, NamesTheCircuitWithACleanToken) {
  ImportedNetlist netlist;
  netlist.setName("my design");
  EXPECT_EQ(lower(netlist).netlist.name, "my_x20design");
  netlist.setName("");
  EXPECT_EQ(lower(netlist).netlist.name, "circuit");
}

TEST(ImportHelpers, CleanTokensAndFileNames) {
  EXPECT_EQ(cleanToken("G1gat"), "G1gat");
  EXPECT_EQ(cleanToken("a\tb\n"), "a_x09b_x0a");
  EXPECT_EQ(cleanToken(std::string("\0\x7f", 2)), "_x00_x7f");
  EXPECT_EQ(cleanToken("\xc3\xa9"), "\xc3\xa9");
  EXPECT_EQ(nameFromFileName("../shared/c17.bench"), "c17");
  EXPECT_EQ(nameFromFileName("x.y.blif"), "x.y");
  EXPECT_EQ(nameFromFileName("plain"), "plain");
  EXPECT_EQ(nameFromFileName("dir/.hidden"), ".hidden");
}

TEST(ImportHelpers, SeededRandomRepeatsAndStaysInRange) {
  SeededRandom a(5);
  SeededRandom b(5);
  SeededRandom c(6);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint64_t x = a.next();
    EXPECT_EQ(x, b.next());
    differs |= x != c.next();
    const int64_t y = a.between(-3, 3);
    EXPECT_GE(y, -3);
    EXPECT_LE(y, 3);
    b.between(-3, 3);
  }
  EXPECT_TRUE(differs);
}

// The whole range, where the span does not fit in 64 bits: the draws fall
// in every quarter of it. The ends of the type and a range of one value stay
// in range too.
TEST(ImportHelpers, SeededRandomCoversTheWholeRange) {
  SeededRandom whole(7);
  int quarters[4] = {0, 0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    const int64_t x = whole.between(INT64_MIN, INT64_MAX);
    ++quarters[x < INT64_MIN / 2 ? 0 : x < 0 ? 1 : x < INT64_MAX / 2 ? 2 : 3];
  }
  for (int q = 0; q < 4; ++q) EXPECT_GT(quarters[q], 0) << "quarter " << q;
  SeededRandom ends(8);
  for (int i = 0; i < 64; ++i) {
    EXPECT_GE(ends.between(INT64_MAX - 1, INT64_MAX), INT64_MAX - 1);
    EXPECT_LE(ends.between(INT64_MIN, INT64_MIN + 1), INT64_MIN + 1);
    EXPECT_EQ(ends.between(-4, -4), -4);
  }
}

}  // namespace

namespace {

TEST(Lowering, NamesTheAddedClockAndPowerOnApartFromTheFilesSignals) {
  // A flip-flop on the common clock, in a file that has signals named
  // clock and power_on already; its INIT 0 asks for the power-on input.
  const auto netlist = [] {
    ImportedNetlist n;
    for (const char* name : {"d", "clock", "power_on"}) n.addInput(n.signal(name), 1);
    const int32_t q = n.signal("q");
    n.addOutput(q, 1);
    n.addGate(ImportedKind::FLIPFLOP, q, 2);
    n.addGateInput(n.signal("d"));
    n.addGateInput(n.commonClock());
    n.setStorage(0, 0);
    return n;
  }();
  std::ostringstream err;
  LoweredNetlist lowered;
  ASSERT_TRUE(lowerNetlist(netlist, {}, "n.bench", lowered, err)) << err.str();
  ASSERT_EQ(lowered.inputs.size(), 4u);
  EXPECT_EQ(lowered.inputs[3].name, "clock_");
  EXPECT_EQ(lowered.powerOn.name, "power_on_");
  EXPECT_EQ(lowered.powerOn.end, 5);
  // A clock named on the command line must be new.
  StorageOptions given;
  given.clock = "clock";
  given.clockGiven = true;
  EXPECT_FALSE(lowerNetlist(netlist, {}, "n.bench", lowered, err, given));
  EXPECT_EQ(err.str(), "n.bench:1: error: the clock \"clock\" that --clock names is a signal of "
                       "the file already; choose another name\n");
  // With random delays the pulse lasts for the slowest.
  DelayOptions random;
  random.random = true;
  random.min = 2;
  random.max = 7;
  ASSERT_TRUE(lowerNetlist(netlist, random, "n.bench", lowered, err));
  EXPECT_EQ(lowered.powerOn.end, 29);
}

TEST(Lowering, FlipFlopsBreakLoopsAndGetNoLoopWarning) {
  // q = DFF(NOT q): a loop through a flip-flop is no combinational loop.
  ImportedNetlist n;
  const int32_t q = n.signal("q");
  const int32_t nq = n.signal("nq");
  n.addOutput(q, 1);
  n.addGate(ImportedKind::NOT, nq, 2);
  n.addGateInput(q);
  n.addGate(ImportedKind::FLIPFLOP, q, 3);
  n.addGateInput(nq);
  n.addGateInput(n.commonClock());
  std::ostringstream err;
  LoweredNetlist lowered;
  ASSERT_TRUE(lowerNetlist(n, {}, "n.bench", lowered, err));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(lowered.powerOn.wire, -1);
  EXPECT_EQ(lowered.gates.size(), 1u + 7u);  // the inverter; six NANDs and the AND of n3's
}

}  // namespace
