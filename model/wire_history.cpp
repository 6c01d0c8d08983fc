/*
 * Keeps a wire's level per time unit and folds repeated stores at one time into a single trace
 * code.
 */
#include "model/wire_history.h"

LogicValue finalValue(TraceCode code) {
  if (code == 0 || (code >= 3 && code <= 6)) return LOW;
  if (code == 1 || (code >= 7 && code <= 10)) return HIGH;
  return UNDEFINED;
}

void WireHistory::record(LogicValue value, int32_t time) {
  const auto index = static_cast<size_t>(time);
  if (values.size() <= index) values.resize(index + 1, values.back());
  values[index] = value;

  if (!transitions.empty() && transitions.back().time == time) {
    const TraceCode earlier = transitions.back().code;
    const int32_t column = (earlier >= 0 && earlier <= 2) ? earlier : 3;
    // Storing 0, 1 and 2 at one time gives code 0, then 3 + 0 + 4 = 7, then 3 + 3 + 8 = 14.
    transitions.back().code = 3 + column + 4 * value;
    return;
  }
  transitions.push_back({value, time});
}
