#ifndef GATESIM_NETLIST_NETLIST_H
#define GATESIM_NETLIST_NETLIST_H

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "netlist/big_array.h"
#include "netlist/gate.h"
#include "netlist/types.h"

// Named wires by wire number, ordered by byte-wise comparison of the names.
using NameMap = std::map<std::string, int32_t, std::less<>>;

// What the simulator needs of one gate that a wire feeds, stored in the
// wire's fan-out so that handling an event reads one contiguous run.
struct FanoutEntry {
  int32_t out;    // the gate's output wire
  int32_t other;  // the gate's other input; the fed wire itself for NOT and
                  // for a gate whose two inputs are the fed wire
  int32_t delay;
  GateType type;
};

// The circuit's wires and gates. A reader builds it with ensureWire,
// addGate or addGateWithWires, setInput and setOutput, then calls finish();
// from then on it is
// read-only.
//
// Wires are addressed by number, and every number from 0 to the highest one
// created has a slot, used or not. Invariants after finish():
//  - slotCount() is the highest wire number created plus one; the last slot
//    is used.
//  - Every wire number in gates(), inputs() and outputs() names a used slot.
//  - fanout(w) lists the gates that have w as an input, in the order of the
//    gate lines; a gate whose two inputs are both w is listed once.
class Netlist {
 public:
  // ---- Building ----

  // Makes sure wire `number` exists, creating it with `name` (empty for an
  // internal wire) when it does not. An existing wire keeps its name.
  // Does nothing for a negative number.
  void ensureWire(int32_t number, std::string_view name) {
    settleGates();
    if (hasWire(number)) return;
    createWire(number, name);
  }
  // Adds a gate. REQUIRES: its wires exist; in2 is -1 exactly for NOT.
  void addGate(const Gate& gate) {
    settleGates();
    gates_.push_back(gate);
    settled_ = gates_.size();
    count(gate.in1);
    if (gate.in2 >= 0 && gate.in2 != gate.in1) count(gate.in2);
  }
  // Adds a gate and creates those of its wires (in1, in2, out, in that
  // order) that do not exist yet, as internal wires: the same as ensureWire
  // for each and then addGate. The work on the wires' slots is done a few
  // gates later, so that the processor fetches the slots meanwhile instead
  // of waiting for each; every other building call, and finish(), does the
  // outstanding work first. REQUIRES: in2 is -1 exactly for NOT.
  void addGateWithWires(const Gate& gate) {
    gates_.push_back(gate);
    const size_t slots = slots_.size();
    for (const int32_t wire : {gate.in1, gate.in2, gate.out}) {
      if (static_cast<size_t>(wire) < slots) __builtin_prefetch(slots_.data() + wire, 1);
    }
    if (gates_.size() - settled_ > kGatesAhead) settleGate(gates_[settled_++]);
  }
  // Makes room for `gates` gates ahead of addGate.
  void reserveGates(size_t gates) { gates_.reserve(gates); }
  // Maps `name` to wire `number`, replacing an earlier entry for the name.
  // REQUIRES: the wire exists.
  void setInput(std::string_view name, int32_t number) { assign(inputs_, name, number); }
  void setOutput(std::string_view name, int32_t number) { assign(outputs_, name, number); }
  // The name on the CIRCUIT line; the last one given wins.
  void setName(std::string_view name) { name_ = name; }
  // Builds the fan-out arrays. Call once, after the last addGate.
  void finish();

  // ---- Reading ----

  size_t slotCount() const { return slots_.size(); }
  bool hasWire(int32_t number) const {
    return number >= 0 && static_cast<size_t>(number) < slots_.size() && (slots_[number] >> kStateShift) != EMPTY;
  }
  // The wire's own name: the one on the INPUT or OUTPUT line that created
  // it, empty for a wire that a gate line created (an internal wire).
  // REQUIRES: hasWire(number).
  std::string_view wireName(int32_t number) const;
  bool isInternal(int32_t number) const { return (slots_[number] >> kStateShift) == INTERNAL; }

  const NameMap& inputs() const { return inputs_; }
  const NameMap& outputs() const { return outputs_; }
  const std::string& name() const { return name_; }
  // In the order of the gate lines.
  std::span<const Gate> gates() const { return gates_; }
  std::span<const FanoutEntry> fanout(int32_t wire) const {
    return {fanout_.data() + fanoutStart_[wire], fanout_.data() + fanoutStart_[wire + 1]};
  }
  // Raw fan-out arrays for the event loop: entries of wire w are
  // fanoutData()[fanoutStarts()[w]] to fanoutData()[fanoutStarts()[w + 1]].
  const FanoutEntry* fanoutData() const { return fanout_.data(); }
  const uint32_t* fanoutStarts() const { return fanoutStart_.data(); }
  size_t fanoutCount() const { return fanout_.size(); }
  // The greatest gate delay; 0 without gates.
  int32_t maxDelay() const { return maxDelay_; }
  // True when some gate has delay 0.
  bool hasZeroDelay() const { return hasZeroDelay_; }

 private:
  enum Slot : uint32_t { EMPTY, INTERNAL, NAMED };
  // A slot holds its Slot state in the top two bits and, below them, the
  // number of fan-out entries of the wire, counted as gates are added.
  static constexpr uint32_t kStateShift = 30;
  static constexpr uint32_t kCountMask = (1u << kStateShift) - 1;
  // Gates added by addGateWithWires whose wires are not yet created and
  // counted: gates_[settled_] onwards, at most kGatesAhead of them.
  static constexpr size_t kGatesAhead = 16;
  void settleGate(const Gate& gate) {
    for (const int32_t wire : {gate.in1, gate.in2, gate.out}) {
      if (!hasWire(wire)) createWire(wire, {});
    }
    count(gate.in1);
    if (gate.in2 >= 0 && gate.in2 != gate.in1) count(gate.in2);
  }
  void settleGates() {
    while (settled_ < gates_.size()) settleGate(gates_[settled_++]);
  }
  void count(int32_t wire) {
    uint32_t& slot = slots_[static_cast<size_t>(wire)];
    if ((slot & kCountMask) == kCountMask) throw std::bad_alloc();  // beyond any memory
    ++slot;
  }

  static void assign(NameMap& map, std::string_view name, int32_t number);
  void createWire(int32_t number, std::string_view name);

  BigArray<uint32_t> slots_;  // per wire number: Slot state and fan-out count
  // (number, name) of every named wire; sorted by number in finish().
  std::vector<std::pair<int32_t, std::string>> names_;
  NameMap inputs_;
  NameMap outputs_;
  std::string name_;
  BigArray<Gate> gates_;
  size_t settled_ = 0;
  BigArray<FanoutEntry> fanout_;
  BigArray<uint32_t> fanoutStart_{0};  // slotCount() + 1 offsets into fanout_
  int32_t maxDelay_ = 0;
  bool hasZeroDelay_ = false;
};

#endif  // GATESIM_NETLIST_NETLIST_H
