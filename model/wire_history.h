#ifndef GATESIM_MODEL_WIRE_HISTORY_H
#define GATESIM_MODEL_WIRE_HISTORY_H

#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

// What was stored at one time unit of a wire:
//   0, 1, 2   exactly one value was stored; the code is that value.
//   3 to 14   two or more values were stored: 3 + e + 4 * f, where f is the
//             last value stored and e the one stored before it (0, 1 or 2),
//             or 3 when two or more values came before the last.
using TraceCode = int32_t;

// The value a trace code ends on: LOW for 0 and 3 to 6, HIGH for 1 and 7 to
// 10, UNDEFINED for every other number.
LogicValue finalValue(TraceCode code);

struct Transition {
  TraceCode code;
  int32_t time;

  bool operator==(const Transition&) const = default;
};

// The record of the values stored on one wire over simulated time.
class WireHistory {
 public:
  // values[t] is the wire's value at the end of time unit t. Never empty; it
  // starts as [UNDEFINED] and only grows.
  std::vector<LogicValue> values{UNDEFINED};
  // One entry per time unit at which a value was stored, in the order stored.
  std::vector<Transition> transitions;

  // Stores `value` at `time`: fills values up to `time` with the last value
  // held, sets values[time], and appends a transition or combines it with
  // the last one when that is at the same time.
  // REQUIRES: value is 0, 1 or 2; time >= 0 and not below an earlier time.
  void record(LogicValue value, int32_t time);

  // Appends endTime + 1 trace characters drawn from `values` to `line`: the
  // wire's level at each time unit from 0 to endTime. Changes nothing.
  void printSimpleTrace(std::string& line, int32_t endTime) const;

  // Completes `transitions` so that it starts at time 0 (with UNDEFINED when
  // nothing was stored then) and ends at endTime, then appends endTime + 1
  // characters drawn from it to `line`, a time unit with several values
  // showing its combined character.
  // REQUIRES: every transition time lies between 0 and endTime.
  void printDetailedTrace(std::string& line, int32_t endTime);
};

#endif  // GATESIM_MODEL_WIRE_HISTORY_H
