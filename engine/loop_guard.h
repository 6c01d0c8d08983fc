#ifndef GATESIM_ENGINE_LOOP_GUARD_H
#define GATESIM_ENGINE_LOOP_GUARD_H

#include <cstdint>
#include <vector>

class Netlist;

// Catches loops of zero-delay gates that keep scheduling events at one time
// unit without end. Only a wire that lies on a cycle of zero-delay gates can
// take events at one time unit without bound (every delay is at least 0, so
// events at time t come only from events at time t through such gates); the
// guard counts the events of those wires per time unit and calls a loop when
// one of them takes more than EVENT_LIMIT. Wires off such cycles are never
// counted, so no acyclic circuit is ever stopped, whatever its stimulus.
class ZeroDelayLoopGuard {
 public:
  static constexpr int32_t EVENT_LIMIT = 1000;

  // Finds the wires on cycles of zero-delay gates.
  explicit ZeroDelayLoopGuard(const Netlist& netlist);

  // True when `wire` lies on a cycle of zero-delay gates.
  bool onLoop(int32_t wire) const;

  // Counts one event handled for `wire` at `time`. Returns false when the
  // wire has already taken EVENT_LIMIT events at that time unit.
  // REQUIRES: times do not decrease from one call to the next.
  bool admit(int32_t wire, int32_t time);

 private:
  std::vector<int32_t> loopIndex_;  // per wire number: index into the counters, or -1
  std::vector<int32_t> count_;      // per loop wire: events at countTime_
  std::vector<int32_t> countTime_;  // per loop wire: the time unit counted
};

#endif  // GATESIM_ENGINE_LOOP_GUARD_H
