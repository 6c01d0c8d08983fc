// The event loop: takes events out of the queue in time order and
// propagates each wire change through the gates that the wire feeds.

#include "sim/simulator.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "model/circuit.h"
#include "report/columns.h"
#include "sim/event_budget.h"
#include "sim/loop_guard.h"

char stateDigit(TraceCode code) { return static_cast<char>('0' + finalValue(code)); }

void printStateDigit(TraceCode code, std::ostream& out) { out.put(stateDigit(code)); }

namespace {

// The time of an event scheduled `delay` after `time`; a sum beyond the
// 32-bit range is held at its top, which is still later than MAX_TIME.
int32_t laterTime(int32_t time, int32_t delay) {
  const int64_t sum = int64_t{time} + delay;
  return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                   : static_cast<int32_t>(sum);
}

}  // namespace

bool Circuit::simulate(std::ostream& out, std::ostream& err) {
  ZeroDelayLoopGuard guard(*this);
  EventBudget budget(static_cast<int64_t>(gateCount()), static_cast<int64_t>(events.size()));
  while (!events.empty() && currentTime <= MAX_TIME) {
    const Event event = events.top();
    events.pop();
    if (event.time > MAX_TIME) {
      currentTime = event.time;
      continue;
    }
    if (!guard.admit(*event.wire, event.time)) {
      out.flush();
      err << "Error:  zero-delay loop at time " << event.time << ": wire " << event.wire->number;
      if (!event.wire->name.empty()) err << " (" << event.wire->name << ")";
      err << " took " << ZeroDelayLoopGuard::EVENT_LIMIT
          << " events in that time unit; the simulation stops there.\n";
      return false;
    }
    if (!budget.admit(event.time)) {
      out.flush();
      err << "Error:  runaway events at time " << event.time << ": the time unit took "
          << budget.limit() << " events, " << EventBudget::EVENTS_PER_ELEMENT
          << " for each gate and stimulus event; the simulation stops there.\n";
      return false;
    }
    processEvent(event, out);
  }
  return true;
}

void Circuit::processEvent(Event event, std::ostream& out) {
  Wire& wire = *event.wire;
  const LogicValue value = event.value;
  const int32_t time = event.time;

  if (printFlags & PRINT_EVENTS) {
    if (!eventListStarted_) {
      out << "\nEvent list:\n Wi# Tm St cnt\n";
      eventListStarted_ = true;
    }
    std::string& line = eventLine_;
    line = "[ ";
    appendRight(line, wire.number, 2);
    line += ',';
    appendRight(line, time, 2);
    line += ", ";
    line += stateDigit(value);
    line += ',';
    appendRight(line, event.sequence, 3);
    line += " ]\n";
    out << line;
  }

  // Every mode but MODE_LATE stores the new value before the fan-out is seen.
  const bool early = mode != MODE_LATE;
  WireHistory& history = *wires[static_cast<size_t>(wire.number)].history;
  if (early) {
    wire.value = value;
    history.record(value, time);
  }

  const Gate* previous = nullptr;
  for (const Gate* gate : wire.fanout) {
    // A gate with this wire on both inputs stands here twice in a row; it is
    // evaluated once.
    if (gate == previous) continue;
    previous = gate;
    const LogicValue first = gate->in1->value;
    const LogicValue second = gate->in2 != nullptr ? gate->in2->value : UNDEFINED;
    LogicValue before;
    LogicValue after;
    if (early) {
      before = gate->out->value;
      after = gate->evaluate(first, second);
    } else {
      before = gate->evaluate(first, second);
      after = gate->evaluate(gate->in1 == &wire ? value : first,
                             gate->in2 == &wire ? value : second);
    }
    if (after != before) schedule(laterTime(time, gate->delay), after, gate->out);
  }

  if (!early) {
    wire.value = value;
    history.record(value, time);
  }
  if (time > currentTime) currentTime = time;
}
