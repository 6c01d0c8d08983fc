#ifndef GATESIM_NETLIST_NETLIST_H
#define GATESIM_NETLIST_NETLIST_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/big_array.h"
#include "netlist/gate.h"
#include "netlist/types.h"

// Named wires by wire number, ordered by byte-wise comparison of the names.
using NameMap = std::map<std::string, int32_t, std::less<>>;

// What the simulator needs of one gate that a wire feeds, stored in the
// wire's fan-out so that handling an event reads one contiguous run. Wires
// are given by index (see Netlist).
struct FanoutEntry {
  int32_t out;    // the index of the gate's output wire
  int32_t other;  // the index of the gate's other input; the fed wire itself
                  // for NOT and for a gate whose two inputs are the fed wire
  int32_t delay;
  GateType type;
};

// The circuit's wires and gates. A reader builds it with ensureWire,
// addGate or addGateWithWires, setInput and setOutput, then calls finish();
// from then on it is
// read-only.
//
// The file addresses wires by number, and every number from 0 to the
// highest one created counts as a slot, used or not (slotCount()). The
// simulator addresses them by index, 0 to indexCount() - 1, in the order of
// their numbers, so that its tables follow the wires used and not the
// highest number: when the numbers are dense, a wire's index is its number
// and every slot has an index, used or not (isDense()); when they are
// sparse, only the wires used have indices, one after another. Gates,
// inputs and outputs name wires by number; fan-out runs by index.
// Invariants after finish():
//  - slotCount() is the highest wire number created plus one; that wire
//    exists.
//  - Every wire number in gates(), inputs() and outputs() names a wire.
//  - fanout(i) lists the gates that have the wire of index i as an input, in
//    the order of the gate lines; a gate whose two inputs are both that wire
//    is listed once.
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
    settleGate(gates_[settled_++]);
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
  // Makes room for wire numbers below `numbers` in the slot table, so that
  // it does not move as it grows, and lets it cover them while building
  // whatever the number of wires.
  void reserveWires(size_t numbers) {
    reservedSlots_ = std::min(numbers, static_cast<size_t>(MAX_WIRE_NUMBER) + 1);
    slots_.reserve(reservedSlots_);
  }
  // Maps `name` to wire `number`, replacing an earlier entry for the name.
  // The maps are built in finish(), from the names in the order given.
  // REQUIRES: the wire exists.
  void setInput(std::string_view name, int32_t number) { inputNames_.emplace_back(name, number); }
  void setOutput(std::string_view name, int32_t number) { outputNames_.emplace_back(name, number); }
  // The name on the CIRCUIT line; the last one given wins.
  void setName(std::string_view name) { name_ = name; }
  // Builds the fan-out arrays, on up to `threads` threads (the caller's
  // among them) for a big netlist; the same arrays on any number. Call
  // once, after the last addGate.
  void finish(int32_t threads = 1);

  // ---- Reading ----

  size_t slotCount() const { return static_cast<size_t>(highest_ + 1); }
  bool hasWire(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < slots_.size()) {
      return (slots_[number] >> kStateShift) != EMPTY;
    }
    return !(sparse_.empty() && numbers_.empty()) && sparseState(number) != EMPTY;
  }
  // The wire's own name: the one on the INPUT or OUTPUT line that created
  // it, empty for a wire that a gate line created (an internal wire).
  // REQUIRES: hasWire(number).
  std::string_view wireName(int32_t number) const;
  bool isInternal(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < slots_.size()) {
      return (slots_[number] >> kStateShift) == INTERNAL;
    }
    return sparseState(number) == INTERNAL;
  }

  // ---- Wire indices (after finish()) ----

  // True when every wire's index is its number.
  bool isDense() const { return numbers_.empty(); }
  size_t indexCount() const { return isDense() ? slots_.size() : numbers_.size(); }
  // The index of wire `number`; -1 when there is no such wire.
  int32_t indexOf(int32_t number) const {
    if (isDense()) return hasWire(number) ? number : -1;
    return sparseIndexOf(number);
  }
  // The number of the wire of `index`. REQUIRES: 0 <= index < indexCount().
  int32_t numberOf(int32_t index) const {
    return isDense() ? index : numbers_[static_cast<size_t>(index)];
  }
  // True when a wire has `index`: always in a sparse netlist; in a dense one,
  // when its slot is used.
  bool hasIndex(int32_t index) const {
    return !isDense() || (slots_[static_cast<size_t>(index)] >> kStateShift) != EMPTY;
  }
  // isInternal() of the wire of `index`. REQUIRES: hasIndex(index).
  bool isInternalIndex(int32_t index) const {
    return isDense() ? (slots_[static_cast<size_t>(index)] >> kStateShift) == INTERNAL
                     : states_[static_cast<size_t>(index)] == INTERNAL;
  }
  // Calls f(number, index) for every wire, in the order of the numbers.
  template <class F>
  void forEachWire(F f) const {
    const auto count = static_cast<int32_t>(indexCount());
    for (int32_t i = 0; i < count; ++i) {
      if (hasIndex(i)) f(numberOf(i), i);
    }
  }

  const NameMap& inputs() const { return inputs_; }
  const NameMap& outputs() const { return outputs_; }
  const std::string& name() const { return name_; }
  // In the order of the gate lines.
  std::span<const Gate> gates() const { return gates_; }
  // The fan-out of the wire of index `index`.
  std::span<const FanoutEntry> fanout(int32_t index) const {
    return {fanout_.data() + fanoutStart_[index], fanout_.data() + fanoutStart_[index + 1]};
  }
  // Raw fan-out arrays for the event loop: entries of the wire of index i
  // are fanoutData()[fanoutStarts()[i]] to fanoutData()[fanoutStarts()[i + 1]].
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
    maxDelay_ = std::max(maxDelay_, gate.delay);
    hasZeroDelay_ |= gate.delay == 0;
  }
  void settleGates() {
    while (settled_ < gates_.size()) settleGate(gates_[settled_++]);
  }
  void count(int32_t wire) {
    uint32_t& slot = static_cast<size_t>(wire) < slots_.size() ? slots_[static_cast<size_t>(wire)]
                                                              : sparse_[wire];
    if ((slot & kCountMask) == kCountMask) throw std::bad_alloc();  // beyond any memory
    ++slot;
  }

  // While building, the slot table covers the numbers up to this many, or
  // kDenseFactor for each wire created when that is more, or those reserved
  // by reserveWires; the wires beyond it wait in sparse_. finish() makes the
  // netlist dense when its wires lie within the first two bounds.
  static constexpr size_t kDenseFloor = size_t{1} << 16;
  static constexpr size_t kDenseFactor = 4;
  static size_t denseLimit(size_t wires) { return std::max(kDenseFloor, kDenseFactor * wires); }

  using NameList = std::vector<std::pair<std::string, int32_t>>;
  static void buildNameMap(NameList& names, NameMap& map);
  void createWire(int32_t number, std::string_view name);
  void growTable(size_t size);
  Slot sparseState(int32_t number) const;
  int32_t sparseIndexOf(int32_t number) const;
  void makeSparse(int32_t threads);

  // Per wire number, while building and in a dense netlist (empty in a
  // sparse one): the Slot state and the number of fan-out entries.
  BigArray<uint32_t> slots_;
  // While building: the wires beyond the slot table, in the same form.
  std::unordered_map<int32_t, uint32_t> sparse_;
  // In a sparse netlist: the number and the Slot state of every wire, by
  // index.
  std::vector<int32_t> numbers_;
  std::vector<Slot> states_;
  size_t reservedSlots_ = 0;
  int32_t highest_ = -1;  // the highest wire number created
  size_t wires_ = 0;      // the number of wires created
  // (number, name) of every named wire; sorted by number in finish().
  std::vector<std::pair<int32_t, std::string>> names_;
  // setInput and setOutput calls in order, until finish() turns them into
  // the maps.
  NameList inputNames_;
  NameList outputNames_;
  NameMap inputs_;
  NameMap outputs_;
  std::string name_;
  BigArray<Gate> gates_;
  size_t settled_ = 0;
  BigArray<FanoutEntry> fanout_;
  BigArray<uint32_t> fanoutStart_{0};  // indexCount() + 1 offsets into fanout_
  int32_t maxDelay_ = 0;
  bool hasZeroDelay_ = false;
};

#endif  // GATESIM_NETLIST_NETLIST_H
