/*
 * Checks gates on their own, without a circuit: the output of each type for all nine pairs of
 * three-valued inputs, and the step from a keyword to a gate type and its number of inputs.
 */
#include "netlist/gate.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The output of every gate type for the inputs (0,0) (0,1) (0,2) (1,0) (1,1)
// (1,2) (2,0) (2,1) (2,2), first input by row.
struct TruthTable {
  GateType type;
  LogicValue outputs[9];
};

constexpr TruthTable kTables[] = {
    {AND, {0, 0, 0, 0, 1, 2, 0, 2, 2}},
    {OR, {0, 1, 2, 1, 1, 1, 2, 1, 2}},
    {XOR, {0, 1, 2, 1, 0, 2, 2, 2, 2}},
    {NAND, {1, 1, 1, 1, 0, 2, 1, 2, 2}},
    {NOR, {1, 0, 2, 0, 0, 0, 2, 0, 2}},
    {XNOR, {1, 0, 2, 0, 1, 2, 2, 2, 2}},
    // NOT ignores the second input.
    {NOT, {1, 1, 1, 0, 0, 0, 2, 2, 2}},
};

TEST(Gate, ThreeValuedTruthTables) {
  for (const TruthTable& table : kTables) {
    // A NOT has no second input wire and gets -1 there. The values to combine are passed to
    // evaluate, so no wires need to exist.
    const Gate gate{table.type, 1, 0, table.type == NOT ? -1 : 1, 2};
    for (LogicValue first = 0; first <= 2; ++first) {
      for (LogicValue second = 0; second <= 2; ++second) {
        // The pair (1,2) is entry 1 * 3 + 2 = 5. For AND that is 2, while (0,2) is 0, since one
        // LOW settles an AND whatever the other input is.
        EXPECT_EQ(gate.evaluate(first, second), table.outputs[first * 3 + second])
            << "type " << table.type << " inputs " << first << ", " << second;
      }
    }
  }
}

TEST(Gate, TypeFromName) {
  const struct {
    const char* name;
    GateType type;
    int inputs;
  } cases[] = {{"AND", AND, 2},  {"OR", OR, 2},   {"XOR", XOR, 2}, {"NAND", NAND, 2},
               {"NOR", NOR, 2},  {"XNOR", XNOR, 2}, {"NOT", NOT, 1}, {"INVERTER", NOT, 1}};
  for (const auto& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(gateTypeFromName(c.name, err), c.type) << c.name;
    EXPECT_EQ(gateInputCount(c.name), c.inputs) << c.name;
    EXPECT_EQ(err.str(), "");
  }
}

TEST(Gate, UnknownNameGivesAndWithMessage) {
  // Case and stray characters matter. The fallback AND is a valid type, so only the message or an
  // input count of 0 tells a caller that the name was unknown. The message adds its own full stop,
  // so "AND." shows up with two.
  for (const char* name : {"and", "Nand", "AND.", ""}) {
    std::ostringstream err;
    EXPECT_EQ(gateTypeFromName(name, err), AND);
    EXPECT_EQ(err.str(), std::string("Error:  Unrecognized gate type \"") + name + ".\"\n");
    EXPECT_EQ(gateInputCount(name), 0) << name;
  }
}

}  // namespace
