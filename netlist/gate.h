#ifndef GATESIM_NETLIST_GATE_H
#define GATESIM_NETLIST_GATE_H

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "netlist/types.h"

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

// The number of inputs of the gate that `keyword` names, as gateInputCount
// does, and its type in `type` when there is one; quicker than the two
// calls, for readers.
inline int gateKeyword(std::string_view keyword, GateType& type) {
  switch (keyword.size()) {
    case 2:
      if (keyword == "OR") return type = OR, 2;
      break;
    case 3:
      if (keyword == "AND") return type = AND, 2;
      if (keyword == "XOR") return type = XOR, 2;
      if (keyword == "NOR") return type = NOR, 2;
      if (keyword == "NOT") return type = NOT, 1;
      break;
    case 4:
      if (keyword == "NAND") return type = NAND, 2;
      if (keyword == "XNOR") return type = XNOR, 2;
      break;
    case 8:
      if (keyword == "INVERTER") return type = NOT, 1;
      break;
  }
  return 0;
}

namespace gate_detail {
// The gate keywords by a hash of their bytes, packed as wordOf packs them.
struct KeywordSlot {
  uint64_t word = 0;
  int length = 0;  // 0 for a slot that no keyword takes
  GateType type = AND;
  int inputs = 0;
};
constexpr uint64_t wordOf(std::string_view keyword) {
  uint64_t word = 0;
  for (size_t i = keyword.size(); i-- > 0;) word = word << 8 | static_cast<unsigned char>(keyword[i]);
  return word;
}
constexpr size_t slotOf(uint64_t word) { return (word * 0xd20bad47d0a8cdedu) >> 61; }
inline constexpr std::array<KeywordSlot, 8> kKeywordSlots = [] {
  struct Keyword {
    std::string_view text;
    GateType type;
    int inputs;
  };
  constexpr Keyword kKeywords[] = {{"OR", OR, 2},   {"AND", AND, 2},   {"XOR", XOR, 2},
                                   {"NOR", NOR, 2}, {"NOT", NOT, 1},   {"NAND", NAND, 2},
                                   {"XNOR", XNOR, 2}, {"INVERTER", NOT, 1}};
  std::array<KeywordSlot, 8> slots{};
  for (const Keyword& k : kKeywords) {
    KeywordSlot& slot = slots[slotOf(wordOf(k.text))];
    if (slot.length != 0) throw "two gate keywords share a slot";  // stops the compiler
    slot = {wordOf(k.text), static_cast<int>(k.text.size()), k.type, k.inputs};
  }
  return slots;
}();
}  // namespace gate_detail

// gateKeyword for a word of `length` bytes, 1 to 8, given in `word`, its
// first byte lowest and zeros above its last: one table entry compared
// instead of a string.
inline int gateKeyword(uint64_t word, int length, GateType& type) {
  const gate_detail::KeywordSlot& slot = gate_detail::kKeywordSlots[gate_detail::slotOf(word)];
  if (slot.word != word || slot.length != length) return 0;
  type = slot.type;
  return slot.inputs;
}

// The type that a gate keyword names ("INVERTER" is NOT). For any other
// word, writes "Error:  Unrecognized gate type "<word>."" to `err` and
// returns AND.
GateType gateTypeFromName(std::string_view name, std::ostream& err);

// The keyword of a type, as the circuit description writes it ("NOT" for NOT).
std::string_view gateKeyword(GateType type);

namespace gate_detail {

constexpr LogicValue andOf(LogicValue a, LogicValue b) {
  if (a == LOW || b == LOW) return LOW;  // 0 decides, even against UNDEFINED
  if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
  return HIGH;
}

constexpr LogicValue orOf(LogicValue a, LogicValue b) {
  if (a == HIGH || b == HIGH) return HIGH;  // 1 decides, even against UNDEFINED
  if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
  return LOW;
}

constexpr LogicValue xorOf(LogicValue a, LogicValue b) {
  if (a == UNDEFINED || b == UNDEFINED) return UNDEFINED;
  return a != b ? HIGH : LOW;
}

constexpr LogicValue notOf(LogicValue a) {
  if (a == LOW) return HIGH;
  if (a == HIGH) return LOW;
  return UNDEFINED;
}

constexpr LogicValue rule(GateType type, LogicValue a, LogicValue b) {
  switch (type) {
    case AND: return andOf(a, b);
    case OR: return orOf(a, b);
    case XOR: return xorOf(a, b);
    case NAND: return notOf(andOf(a, b));
    case NOR: return notOf(orOf(a, b));
    case XNOR: return notOf(xorOf(a, b));
    default: return notOf(a);
  }
}

// kTable[type << 4 | first << 2 | second] is the output; entries for values
// outside 0 to 2 are never read.
constexpr std::array<uint8_t, (8 << 4)> makeTable() {
  std::array<uint8_t, (8 << 4)> table{};
  for (GateType type = 0; type < 8; ++type) {
    for (LogicValue a = 0; a <= 2; ++a) {
      for (LogicValue b = 0; b <= 2; ++b) {
        table[(type << 4) | (a << 2) | b] = static_cast<uint8_t>(rule(type, a, b));
      }
    }
  }
  return table;
}

inline constexpr std::array<uint8_t, (8 << 4)> kTable = makeTable();

}  // namespace gate_detail

// The output of a gate of `type` for the given input values in three-valued
// logic, where a controlling input decides the output even when the other
// is UNDEFINED. NOT ignores `second`. REQUIRES: values 0, 1 or 2.
inline LogicValue evaluateGate(GateType type, LogicValue first, LogicValue second) {
  return gate_detail::kTable[(type << 4) | (first << 2) | second];
}

// One gate of a netlist, its wires given by number.
struct Gate {
  GateType type;
  int32_t delay;  // time units from an input change to the output event
  int32_t in1;
  int32_t in2;  // -1 for NOT
  int32_t out;

  LogicValue evaluate(LogicValue first, LogicValue second) const {
    return evaluateGate(type, first, second);
  }
  bool operator==(const Gate&) const = default;
};

#endif  // GATESIM_NETLIST_GATE_H
