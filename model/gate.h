#ifndef GATESIM_MODEL_GATE_H
#define GATESIM_MODEL_GATE_H

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "model/types.h"

struct Wire;

// The kind of a gate: 0 AND, 1 OR, 2 XOR, 3 NAND, 4 NOR, 5 XNOR, 6 NOT.
using GateType = int32_t;
constexpr GateType AND = 0;
constexpr GateType OR = 1;
constexpr GateType XOR = 2;
constexpr GateType NAND = 3;
constexpr GateType NOR = 4;
constexpr GateType XNOR = 5;
constexpr GateType NOT = 6;

// The number of inputs of the gate that a circuit description keyword
// names: 2 for AND, OR, XOR, NAND, NOR and XNOR, 1 for NOT and INVERTER, and
// 0 for a word that names no gate. Case-sensitive.
int gateInputCount(std::string_view keyword);

// The type that a gate keyword names ("INVERTER" is NOT). For any other
// word, writes "Error:  Unrecognized gate type "<word>."" to `err` and
// returns AND.
GateType gateTypeFromName(std::string_view name, std::ostream& err);

struct Gate {
  GateType type;
  int32_t delay;  // time units from an input change to the output event
  Wire* in1;
  Wire* in2;  // null for NOT
  Wire* out;

  // The output for the given input values in three-valued logic, where a
  // controlling input decides the output even when the other is UNDEFINED.
  // NOT ignores `second`.
  LogicValue evaluate(LogicValue first, LogicValue second) const;
};

#endif  // GATESIM_MODEL_GATE_H
