#ifndef GATESIM_MODEL_WIRE_H
#define GATESIM_MODEL_WIRE_H

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

struct Gate;

// A numbered net: its current value and the gates it feeds.
struct Wire {
  Wire(int32_t number, std::string name, LogicValue value);

  // From the INPUT or OUTPUT line that created the wire; empty for a wire
  // that a gate line created first (an internal wire).
  std::string name;
  int32_t number;  // equal to the wire's index in the wire table
  LogicValue value;
  // The gates that have this wire as an input, in the order connected. A
  // gate whose two inputs are this wire stands here twice, one after the
  // other.
  std::vector<Gate*> fanout;

  // Appends `gate` to the fan-out; no test for duplicates.
  void addFanout(Gate* gate);
};

#endif  // GATESIM_MODEL_WIRE_H
