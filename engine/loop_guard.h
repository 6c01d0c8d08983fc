#ifndef GATESIM_ENGINE_LOOP_GUARD_H
#define GATESIM_ENGINE_LOOP_GUARD_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/event_queue.h"

class Netlist;

// The events pending at the time being handled, as their changes (wire and
// value, as changeOf gives them), read from either form of the event queue.
class PendingChanges {
 public:
  template <class Queue>
  PendingChanges(const Queue& queue)  // NOLINT: converts any queue
      : queue_(&queue), append_([](const void* q, std::vector<uint32_t>& out) {
          static_cast<const Queue*>(q)->forEachPendingNow(
              [&](typename Queue::Packed p) { out.push_back(Queue::changeOf(p)); });
        }) {}

  // Appends the changes to `out`, the next one to be handled first.
  void appendTo(std::vector<uint32_t>& out) const { append_(queue_, out); }

 private:
  const void* queue_;
  void (*append_)(const void*, std::vector<uint32_t>&);
};

// Finds a time unit that can never end because a loop of zero-delay gates
// keeps it busy.
//
// The events of one time unit are handled one after another, and which
// events follow depends only on the wires' values and on the events still
// pending at that time, in their order (a delay of 0 adds to them; longer
// delays go to later times and play no part). So when that state (every
// value, every pending event) comes back, the same events come back after
// it, and again, without end. The guard watches a busy time unit for such a
// return with Brent's cycle finding: it keeps the state of one step, a
// checkpoint, and compares each later state with it, moving the checkpoint
// to the current step after 16, 32, 64, ... steps. States are compared
// through a hash kept up to date step by step, and a matching hash is
// confirmed by comparing the states in full, so the guard never stops a run
// that would have ended: a loop that settles (a latch) never returns to a
// state, and neither does any circuit without a zero-delay cycle, which the
// guard does not even watch. A ring of a million gates is caught a few laps
// after the watch starts.
class ZeroDelayLoopGuard {
 public:
  // Finds the wires on cycles of zero-delay gates.
  explicit ZeroDelayLoopGuard(const Netlist& netlist);

  // True when the netlist has a cycle of zero-delay gates at all.
  bool hasLoops() const { return loopWires_ > 0; }
  // The number of wires on such cycles.
  int64_t loopWires() const { return loopWires_; }
  // True when the wire of index `wire` lies on a cycle of zero-delay gates.
  // (The guard knows wires by index, as the simulator does.)
  bool onLoop(int32_t wire) const {
    return !onLoop_.empty() && onLoop_[static_cast<size_t>(wire)] != 0;
  }

  // Starts watching the time unit being handled: `current` is the event
  // about to be handled (its wire and value, as EventQueue::changeOf gives
  // them), `values` the wires' values and `pending` the other pending
  // events. Both stay in use until stopWatching().
  void start(uint32_t current, std::span<const StoredValue> values, PendingChanges pending);
  void stopWatching();
  bool watching() const { return watching_; }

  // Before `current` is handled: returns true when the state is one seen
  // before in this time unit, so that the unit never ends; period() is then
  // the number of events after which it repeats.
  bool step(uint32_t current);
  // While watching: a zero-delay event added at the current time.
  void pushed(uint32_t change);
  // While watching: a wire's value changed.
  void changed(int32_t wire, LogicValue from, LogicValue to);
  int64_t period() const { return period_; }

 private:
  static constexpr int64_t kFirstPower = 16;
  static uint64_t valueKey(int32_t wire, LogicValue value);
  void save(uint32_t current, uint64_t hash);
  bool sameAsSaved(uint32_t current) const;

  std::vector<uint8_t> onLoop_;  // per wire index: on a zero-delay cycle
  int64_t loopWires_ = 0;

  bool watching_ = false;
  std::span<const StoredValue> values_;
  std::optional<PendingChanges> pending_;
  mutable std::vector<uint32_t> scratch_;  // the pending changes, read for a moment
  // The hash of the values: an XOR of a key per changed wire and value,
  // relative to the values at the start of the watch.
  uint64_t valueHash_ = 0;
  // The pending events e_h .. e_t as sum of key(e_i) * B^i (mod 2^61 - 1),
  // with B^h, B^-h and B^(t+1) at hand.
  uint64_t pendingHash_ = 0;
  uint64_t headPower_ = 1;
  uint64_t headInverse_ = 1;
  uint64_t tailPower_ = 1;
  int64_t pendingCount_ = 0;
  // The wires whose values changed since the watch began, in the order of
  // their first change, with the value each had then; a bit per wire marks
  // them. Only these can tell two states apart, so a checkpoint costs what
  // the watched stretch changed, not the size of the circuit.
  std::vector<uint64_t> touched_;
  std::vector<int32_t> changedWires_;
  std::vector<StoredValue> startValues_;
  // Brent's checkpoint: the state `distance_` steps ago; savedValues_[k] is
  // the value of changedWires_[k] then, for the wires changed by then.
  bool saved_ = false;
  int64_t power_ = kFirstPower;
  int64_t distance_ = 0;
  uint64_t savedHash_ = 0;
  std::vector<StoredValue> savedValues_;
  std::vector<uint32_t> savedPending_;
  int64_t period_ = 0;
};

#endif  // GATESIM_ENGINE_LOOP_GUARD_H
