/*
 * Translates gate keywords to input counts and types, and types back to keywords through the same
 * name table.
 */
#include "netlist/gate.h"

#include <ostream>

#include "netlist/text.h"

int gateInputCount(std::string_view keyword) {
  if (keyword == "AND" || keyword == "OR" || keyword == "XOR" || keyword == "NAND" ||
      keyword == "NOR" || keyword == "XNOR")
    return 2;
  if (keyword == "NOT" || keyword == "INVERTER") return 1;
  return 0;
}

namespace {

// Indexed by GateType; the extra entry 7 is a second spelling of NOT.
constexpr std::string_view kNames[] = {"AND", "OR", "XOR", "NAND", "NOR", "XNOR", "NOT", "INVERTER"};

}  // namespace

GateType gateTypeFromName(std::string_view name, std::ostream& err) {
  for (GateType type = 0; type < 8; ++type) {
    if (name == kNames[type]) return type == 7 ? NOT : type;
  }
  err << "Error:  Unrecognized gate type \"" << printable(name) << ".\"\n";
  return AND;
}

std::string_view gateKeyword(GateType type) {
  // The upper bound keeps index 7 out, so INVERTER is never returned.
  return type >= AND && type <= NOT ? kNames[type] : std::string_view("?");
}

