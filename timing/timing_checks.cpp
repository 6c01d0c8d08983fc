// The timing checks of a run, made as its values are stored.

#include "timing/timing_checks.h"

#include <algorithm>
#include <ostream>

#include "netlist/text.h"

namespace {

constexpr std::string_view kKindNames[kViolationKinds] = {
    "setup", "hold", "recovery", "removal", "pulse width", "x after power-on"};

LogicValue activeLevel(const StorageCell& cell, bool set) {
  return (cell.flags & (set ? storage::SET_LOW : storage::RESET_LOW)) != 0 ? LOW : HIGH;
}

bool known(LogicValue value) { return value == LOW || value == HIGH; }

}  // namespace

std::string_view violationKindName(ViolationKind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

TimingChecker::TimingChecker(const Netlist& netlist, const std::vector<StorageCell>& cells,
                             CellTimingLibrary& library, ChangeListener* next)
    : netlist_(netlist), cells_(cells), next_(next), state_(cells.size()) {
  // The pins of every timed cell, by wire.
  std::vector<std::pair<int32_t, Watch>> pins;
  for (uint32_t c = 0; c < cells.size(); ++c) {
    const StorageCell& cell = cells[c];
    const CellTiming& timing = library.timing(cell, netlist);
    if (!timing.known) {
      if (untimed_.empty()) untimedProblem_ = timing.problem;
      untimed_.push_back(c);
      continue;
    }
    state_[c].timing = &timing;
    pins.push_back({cell.d, {c, D}});
    pins.push_back({cell.clock, {c, CLOCK}});
    if (cell.hasSet()) pins.push_back({cell.set, {c, SET}});
    if (cell.hasReset()) pins.push_back({cell.reset, {c, RESET}});
    pins.push_back({cell.q, {c, Q}});
  }
  std::stable_sort(pins.begin(), pins.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  watchedBits_.assign((netlist.slotCount() + 63) / 64, 0);
  if (netlist.isDense()) denseIndex_.assign(netlist.slotCount(), -1);
  for (size_t i = 0; i < pins.size(); ++i) {
    const int32_t wire = pins[i].first;
    if (i == 0 || wire != pins[i - 1].first) {
      const auto index = static_cast<int32_t>(wires_.size());
      wires_.emplace_back();
      watchStart_.push_back(static_cast<uint32_t>(i));
      if (netlist.isDense()) {
        denseIndex_[static_cast<size_t>(wire)] = index;
      } else {
        sparseIndex_.emplace(wire, index);
      }
      const auto w = static_cast<size_t>(wire);
      if (w / 64 < watchedBits_.size()) watchedBits_[w / 64] |= uint64_t{1} << (w % 64);
    }
    watches_.push_back(pins[i].second);
  }
  watchStart_.push_back(static_cast<uint32_t>(pins.size()));
}

size_t TimingChecker::watchIndex(int32_t wire) const {
  if (!denseIndex_.empty()) return static_cast<size_t>(denseIndex_[static_cast<size_t>(wire)]);
  return static_cast<size_t>(sparseIndex_.at(wire));
}

LogicValue TimingChecker::valueOf(int32_t wire) const { return wires_[watchIndex(wire)].value; }

void TimingChecker::add(const TimingViolation& violation) {
  ++count_;
  ++byKind_[static_cast<size_t>(violation.kind)];
  if (violations_.size() < kKept) violations_.push_back(violation);
}

void TimingChecker::change(int32_t wire, LogicValue value, int32_t time) {
  const size_t index = watchIndex(wire);
  const WireState before = wires_[index];
  if (value == before.value) return;
  wires_[index] = {value, known(before.value), time};
  for (uint32_t i = watchStart_[index]; i < watchStart_[index + 1]; ++i) {
    const Watch watch = watches_[i];
    CellState& cell = state_[watch.cell];
    const CellTiming& timing = *cell.timing;
    switch (watch.role) {
      case D:
        cell.lastD = time;
        if (cell.holdOpen) {
          cell.holdOpen = false;
          if (time - cell.edge < timing.hold) {
            add({ViolationKind::HOLD, watch.cell, wire, time, cell.edge, timing.hold, UNDEFINED});
          }
        }
        break;
      case CLOCK: {
        const StorageCell& storage = cells_[watch.cell];
        if (known(before.value) && known(value)) {
          const int32_t shortest = before.value == HIGH ? timing.minHigh : timing.minLow;
          if (before.fromKnown && time - before.changed < shortest) {
            add({ViolationKind::PULSE, watch.cell, wire, time, before.changed, shortest,
                 before.value});
          }
          if (value == captureEdgeValue(storage)) atEdge(watch.cell, time);
        }
        break;
      }
      case SET:
      case RESET:
        releaseOrPulse(watch.cell, watch.role, before, value, time, wire);
        break;
      case Q:
        if (known(value)) cell.qKnown = true;
        break;
    }
  }
}

void TimingChecker::releaseOrPulse(uint32_t c, Role role, const WireState& before, LogicValue value,
                                   int32_t time, int32_t wire) {
  const StorageCell& storage = cells_[c];
  CellState& cell = state_[c];
  const bool set = role == SET;
  const ReleaseTiming& release = set ? cell.timing->set : cell.timing->reset;
  const LogicValue active = activeLevel(storage, set);
  if (before.value != active || value != 1 - active) return;
  if (before.fromKnown && time - before.changed < release.minPulse) {
    add({ViolationKind::PULSE, c, wire, time, before.changed, release.minPulse, active});
  }
  (set ? cell.setReleased : cell.resetReleased) = time;
  if ((set ? cell.setAtEdge : cell.resetAtEdge) && cell.edge != kNever &&
      time - cell.edge < release.removal) {
    add({ViolationKind::REMOVAL, c, wire, time, cell.edge, release.removal, UNDEFINED});
  }
  (set ? cell.setAtEdge : cell.resetAtEdge) = false;
}

void TimingChecker::atEdge(uint32_t c, int32_t time) {
  const StorageCell& storage = cells_[c];
  CellState& cell = state_[c];
  const CellTiming& timing = *cell.timing;
  bool blocked = false;
  for (const bool set : {true, false}) {
    if (!(set ? storage.hasSet() : storage.hasReset())) continue;
    const int32_t pin = set ? storage.set : storage.reset;
    const LogicValue level = valueOf(pin);
    const bool asserted = level != 1 - activeLevel(storage, set);
    (set ? cell.setAtEdge : cell.resetAtEdge) = asserted;
    blocked = blocked || asserted;
    const int32_t released = set ? cell.setReleased : cell.resetReleased;
    const int32_t recovery = (set ? timing.set : timing.reset).recovery;
    if (!asserted && released != kNever && time - released < recovery) {
      add({ViolationKind::RECOVERY, c, pin, released, time, recovery, UNDEFINED});
    }
  }
  cell.edge = time;
  if (cell.edges++ == 0) cell.firstEdge = time;
  cell.holdOpen = !blocked;
  if (blocked) return;
  if (cell.lastD != kNever && time - cell.lastD < timing.setup) {
    add({ViolationKind::SETUP, c, storage.d, cell.lastD, time, timing.setup, UNDEFINED});
  }
}

void TimingChecker::finish(int32_t end) {
  for (uint32_t c = 0; c < state_.size(); ++c) {
    const CellState& cell = state_[c];
    if (cell.timing == nullptr || cell.qKnown || cell.edges == 0) continue;
    TimingViolation v{ViolationKind::X_AFTER_POWER_ON, c, cells_[c].q, end, cell.firstEdge, 0,
                      UNDEFINED};
    v.edges = cell.edges;
    add(v);
  }
}

namespace {

void appendWire(std::string& out, const Netlist& netlist, int32_t wire) {
  const std::string_view name = netlist.hasWire(wire) ? netlist.wireName(wire) : std::string_view();
  if (name.empty()) {
    out += "wire " + std::to_string(wire);
  } else {
    appendPrintable(out, name);
  }
}

}  // namespace

std::string describeViolation(const TimingChecker& checker, const Netlist& netlist,
                              const TimingViolation& v) {
  const StorageCell& cell = checker.cells()[v.cell];
  std::string text(violationKindName(v.kind));
  text += " at ";
  appendPrintable(text, cell.name);
  text += ": ";
  const auto edge = [&] {
    const bool rising = captureEdgeValue(cell) == HIGH;
    text += rising ? "the rising edge of " : "the falling edge of ";
    appendWire(text, netlist, cell.clock);
    text += " at " + std::to_string(v.edge);
  };
  const std::string pin = v.wire == cell.d ? "D" : v.wire == cell.set && cell.hasSet() ? "set" : "reset";
  const std::string limit = " (" + std::string(violationKindName(v.kind)) + " " +
                            std::to_string(v.limit) + ")";
  switch (v.kind) {
    case ViolationKind::SETUP:
    case ViolationKind::RECOVERY:
      text += pin + (v.kind == ViolationKind::SETUP ? " changed at " : " released at ");
      text += std::to_string(v.time) + ", " + std::to_string(v.edge - v.time) + " before ";
      edge();
      text += limit;
      break;
    case ViolationKind::HOLD:
    case ViolationKind::REMOVAL:
      text += pin + (v.kind == ViolationKind::HOLD ? " changed at " : " released at ");
      text += std::to_string(v.time) + ", " + std::to_string(v.time - v.edge) + " after ";
      edge();
      text += limit;
      break;
    case ViolationKind::PULSE:
      if (v.wire == cell.clock) {
        appendWire(text, netlist, v.wire);
      } else {
        text += v.wire == cell.set && cell.hasSet() ? "set" : "reset";
      }
      text += v.level == HIGH ? " high for " : " low for ";
      text += std::to_string(v.time - v.edge) + ", from " + std::to_string(v.edge) + " to " +
              std::to_string(v.time) + " (minimum " + std::to_string(v.limit) + ")";
      break;
    case ViolationKind::X_AFTER_POWER_ON:
      text += "Q x from power-on to the end of the run at " + std::to_string(v.time) +
              ", through " + std::to_string(v.edges) +
              (captureEdgeValue(cell) == HIGH ? " rising" : " falling") +
              (v.edges == 1 ? " edge of " : " edges of ");
      appendWire(text, netlist, cell.clock);
      text += " from " + std::to_string(v.edge);
      break;
  }
  return text;
}

std::string violationCounts(const TimingChecker& checker) {
  std::string text;
  for (size_t k = 0; k < kViolationKinds; ++k) {
    const int64_t n = checker.count(static_cast<ViolationKind>(k));
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + std::string(kKindNames[k]);
  }
  return text;
}

void writeTimingViolations(std::ostream& err, std::string_view fileName,
                           const TimingChecker& checker, const Netlist& netlist, size_t shown) {
  std::string out;
  if (!checker.untimed().empty()) {
    const uint32_t first = checker.untimed().front();
    appendPrintable(out, fileName);
    out += ": note: " + std::to_string(checker.untimed().size()) +
           (checker.untimed().size() == 1 ? " cell" : " cells") +
           " not checked for timing: a model could not be timed (";
    appendPrintable(out, checker.cells()[first].name);
    out += ": ";
    appendPrintable(out, checker.untimedProblem());
    out += ")\n";
  }
  const std::vector<TimingViolation>& all = checker.violations();
  for (size_t i = 0; i < all.size() && i < shown; ++i) {
    appendPrintable(out, fileName);
    out += ": timing violation: " + describeViolation(checker, netlist, all[i]) + "\n";
  }
  if (checker.count() > static_cast<int64_t>(shown)) {
    appendPrintable(out, fileName);
    out += ": " + std::to_string(checker.count()) + " timing violations, the first " +
           std::to_string(shown) + " shown: " + violationCounts(checker) + "\n";
  }
  err << out;
}
