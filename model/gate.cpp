/*
 * Looks up gate keywords and computes gate outputs in three-valued logic. Gate::evaluate picks the
 * AND, OR or XOR rule by type, and the inverting types pass its result through notOf, which leaves
 * UNDEFINED as it is.
 */
#include "model/gate.h"

#include <ostream>

int gateInputCount(std::string_view keyword) {
  if (keyword == "AND" || keyword == "OR" || keyword == "XOR" || keyword == "NAND" ||
      keyword == "NOR" || keyword == "XNOR")
    return 2;
  if (keyword == "NOT" || keyword == "INVERTER") return 1;
  return 0;
}

GateType gateTypeFromName(std::string_view name, std::ostream& err) {
  static constexpr std::string_view kNames[] = {"AND", "OR",   "XOR", "NAND",
                                                "NOR", "XNOR", "NOT", "INVERTER"};
  // The index doubles as the type number, so kNames must keep the order of the GateType constants;
  // only index 7, INVERTER, is mapped back to 6, NOT.
  for (GateType type = 0; type < 8; ++type) {
    if (name == kNames[type]) return type == 7 ? NOT : type;
  }
  err << "Error:  Unrecognized gate type \"" << name << ".\"\n";
  return AND;
}

namespace {

// AND of two values: 0 wins over everything, UNDEFINED over 1.
LogicValue andOf(LogicValue a, LogicValue b) {
  if (a == LOW || b == LOW) return LOW;
  if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
  return HIGH;
}

LogicValue orOf(LogicValue a, LogicValue b) {
  if (a == HIGH || b == HIGH) return HIGH;
  if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
  return LOW;
}

LogicValue xorOf(LogicValue a, LogicValue b) {
  // Neither 0 nor 1 decides an XOR alone, so this test comes before the comparison: UNDEFINED
  // against HIGH would otherwise count as different and give HIGH.
  if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
  return a != b ? HIGH : LOW;
}

LogicValue notOf(LogicValue a) {
  if (a == LOW) return HIGH;
  if (a == HIGH) return LOW;
  return UNDEFINED;
}

}  // namespace

LogicValue Gate::evaluate(LogicValue first, LogicValue second) const {
  switch (type) {
    case AND: return andOf(first, second);
    case OR: return orOf(first, second);
    case XOR: return xorOf(first, second);
    case NAND: return notOf(andOf(first, second));
    case NOR: return notOf(orOf(first, second));
    case XNOR: return notOf(xorOf(first, second));
    default: return notOf(first);
  }
}
