#ifndef GATESIM_ENGINE_GATE_CHANGE_H
#define GATESIM_ENGINE_GATE_CHANGE_H

#include <cstdint>

#include "netlist/gate.h"
#include "netlist/netlist.h"
#include "netlist/types.h"

// What an event of `wire`, from `old` to `value`, does to a gate the wire
// feeds: the gate schedules an event of `after` on its output when `after`
// differs from `before`.
//  - Mode 0: `before` and `after` are the gate's output for the old and the
//    new input value.
//  - Mode 1 (kEarly; the wire already holds `value`): `before` is the value
//    the output wire holds and `after` the gate's new output.
struct GateChange {
  LogicValue before;
  LogicValue after;
};

template <bool kEarly>
[[gnu::always_inline]] inline GateChange gateChange(const FanoutEntry& gate,
                                                   const StoredValue* values, int32_t wire,
                                                   LogicValue old, LogicValue value) {
  const LogicValue other = loaded(values[gate.other]);
  if constexpr (kEarly) {
    (void)wire;
    (void)old;
    return {loaded(values[gate.out]), evaluateGate(gate.type, value, other)};
  } else {
    return {evaluateGate(gate.type, old, other),
            evaluateGate(gate.type, value, gate.other == wire ? value : other)};
  }
}

#endif  // GATESIM_ENGINE_GATE_CHANGE_H
