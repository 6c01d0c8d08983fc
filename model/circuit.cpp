/*
 * Creates the wires, histories, gates and events of a circuit. The stores are deques, where
 * appending leaves earlier elements in place, so the pointers handed out stay valid.
 */
#include "model/circuit.h"

#include <utility>

Circuit::Circuit(int32_t mode, int32_t printFlags) : mode(mode), printFlags(printFlags) {}

void Circuit::ensureWire(int32_t number, std::string wireName) {
  if (number < 0) return;
  const auto index = static_cast<size_t>(number);
  if (index < wires.size()) {
    if (wires[index].wire != nullptr) return;
  } else {
    // Number 7 in a table of three slots leaves slots 3 to 6 empty.
    wires.resize(index + 1);
  }
  WireSlot& slot = wires[index];
  slot.history = &historyStore_.emplace_back();
  slot.wire = &wireStore_.emplace_back(number, std::move(wireName), UNDEFINED);
}

Gate* Circuit::makeGate(GateType type, int32_t delay, Wire* in1, Wire* in2, Wire* out) {
  return &gateStore_.emplace_back(Gate{type, delay, in1, in2, out});
}

void Circuit::schedule(int32_t time, LogicValue value, Wire* wire) {
  events.push(Event{time, value, wire, nextSequence});
  ++nextSequence;
}
