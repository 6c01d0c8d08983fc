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
    : netlist_(netlist), cells_(cells), next_(next), hot_(cells.size()), cold_(cells.size()) {
  // The pins of every timed cell, by wire; a clock's cells apart.
  std::vector<std::pair<int32_t, Watch>> pins;
  std::vector<std::pair<int32_t, uint32_t>> clocked;
  for (uint32_t c = 0; c < cells.size(); ++c) {
    const StorageCell& cell = cells[c];
    const CellTiming& timing = library.timing(cell, netlist);
    if (!timing.known) {
      if (untimed_.empty()) untimedProblem_ = timing.problem;
      untimed_.push_back(c);
      continue;
    }
    cold_[c].timing = &timing;
    Hot& hot = hot_[c];
    hot.setup = timing.setup;
    hot.hold = timing.hold;
    hot.minPulse[LOW] = timing.minLow;
    hot.minPulse[HIGH] = timing.minHigh;
    hot.async = cell.hasSet() || cell.hasReset();
    pins.push_back({cell.d, {c, D}});
    clocked.push_back({cell.clock, c});
    if (cell.hasSet()) pins.push_back({cell.set, {c, SET}});
    if (cell.hasReset()) pins.push_back({cell.reset, {c, RESET}});
    pins.push_back({cell.q, {c, Q}});
  }
  std::stable_sort(pins.begin(), pins.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::stable_sort(clocked.begin(), clocked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  watchedBits_.assign((netlist.slotCount() + 63) / 64, 0);
  if (netlist.isDense()) denseIndex_.assign(netlist.slotCount(), -1);
  // The watch index of a wire, made on its first use.
  const auto index = [&](int32_t wire) {
    const auto w = static_cast<size_t>(wire);
    if (((watchedBits_[w / 64] >> (w % 64)) & 1) != 0) return watchIndex(wire);
    watchedBits_[w / 64] |= uint64_t{1} << (w % 64);
    const auto next = static_cast<int32_t>(wires_.size());
    wires_.emplace_back();
    if (netlist.isDense()) {
      denseIndex_[w] = next;
    } else {
      sparseIndex_.emplace(wire, next);
    }
    return static_cast<size_t>(next);
  };
  // The watches of each wire, in the order of the wires' indices.
  std::vector<std::vector<Watch>> byIndex;
  for (const auto& [wire, watch] : pins) {
    const size_t i = index(wire);
    if (byIndex.size() <= i) byIndex.resize(i + 1);
    byIndex[i].push_back(watch);
  }
  for (const auto& [wire, c] : clocked) {
    const size_t i = index(wire);
    if (wires_[i].clock < 0) {
      wires_[i].clock = static_cast<int32_t>(clocks_.size());
      clocks_.emplace_back();
    }
    Clock& clock = clocks_[static_cast<size_t>(wires_[i].clock)];
    clock.cells[captureEdgeValue(cells[c])].push_back(c);
    hot_[c].clock = wires_[i].clock;
    for (const LogicValue level : {LOW, HIGH}) {
      clock.longestMinimum[level] = std::max(clock.longestMinimum[level], hot_[c].minPulse[level]);
    }
  }
  byIndex.resize(wires_.size());
  for (const std::vector<Watch>& list : byIndex) {
    watchStart_.push_back(static_cast<uint32_t>(watches_.size()));
    watches_.insert(watches_.end(), list.begin(), list.end());
  }
  watchStart_.push_back(static_cast<uint32_t>(watches_.size()));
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
  wires_[index] = {value, known(before.value), time, before.clock};
  if (before.clock >= 0) clockChange(clocks_[static_cast<size_t>(before.clock)], wire, before, value, time);
  for (uint32_t i = watchStart_[index]; i < watchStart_[index + 1]; ++i) {
    const Watch watch = watches_[i];
    Hot& cell = hot_[watch.cell];
    switch (watch.role) {
      case D:
        cell.lastD = time;
        if (cell.holdOpen) {
          cell.holdOpen = false;
          if (time - cell.edge < cell.hold) {
            add({ViolationKind::HOLD, watch.cell, wire, time, cell.edge, cell.hold, UNDEFINED});
          }
        }
        break;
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

void TimingChecker::clockChange(Clock& clock, int32_t wire, const WireState& before,
                                LogicValue value, int32_t time) {
  if (!known(before.value) || !known(value)) return;
  // A pulse at before.value, from before.changed.
  const int32_t width = time - before.changed;
  if (before.fromKnown && width < clock.longestMinimum[before.value]) {
    for (const LogicValue after : {LOW, HIGH}) {
      for (const uint32_t c : clock.cells[after]) {
        const int32_t shortest = hot_[c].minPulse[before.value];
        if (width < shortest) {
          add({ViolationKind::PULSE, c, wire, time, before.changed, shortest, before.value});
        }
      }
    }
  }
  if (clock.edges[value]++ == 0) clock.firstEdge[value] = time;
  for (const uint32_t c : clock.cells[value]) atEdge(c, time);
}

void TimingChecker::releaseOrPulse(uint32_t c, Role role, const WireState& before, LogicValue value,
                                   int32_t time, int32_t wire) {
  const StorageCell& storage = cells_[c];
  Cold& cell = cold_[c];
  const bool set = role == SET;
  const ReleaseTiming& release = set ? cell.timing->set : cell.timing->reset;
  const LogicValue active = activeLevel(storage, set);
  if (before.value != active || value != 1 - active) return;
  if (before.fromKnown && time - before.changed < release.minPulse) {
    add({ViolationKind::PULSE, c, wire, time, before.changed, release.minPulse, active});
  }
  (set ? cell.setReleased : cell.resetReleased) = time;
  const int32_t edge = hot_[c].edge;
  if ((set ? cell.setAtEdge : cell.resetAtEdge) && edge != kNever && time - edge < release.removal) {
    add({ViolationKind::REMOVAL, c, wire, time, edge, release.removal, UNDEFINED});
  }
  (set ? cell.setAtEdge : cell.resetAtEdge) = false;
}

void TimingChecker::asyncAtEdge(uint32_t c, int32_t time, bool& blocked) {
  const StorageCell& storage = cells_[c];
  Cold& cell = cold_[c];
  for (const bool set : {true, false}) {
    if (!(set ? storage.hasSet() : storage.hasReset())) continue;
    const int32_t pin = set ? storage.set : storage.reset;
    const bool asserted = valueOf(pin) != 1 - activeLevel(storage, set);
    (set ? cell.setAtEdge : cell.resetAtEdge) = asserted;
    blocked = blocked || asserted;
    const int32_t released = set ? cell.setReleased : cell.resetReleased;
    const int32_t recovery = (set ? cell.timing->set : cell.timing->reset).recovery;
    if (!asserted && time - released < recovery) {
      add({ViolationKind::RECOVERY, c, pin, released, time, recovery, UNDEFINED});
    }
  }
}

void TimingChecker::atEdge(uint32_t c, int32_t time) {
  Hot& cell = hot_[c];
  bool blocked = false;
  if (cell.async) asyncAtEdge(c, time, blocked);
  cell.edge = time;
  cell.holdOpen = !blocked;
  if (!blocked && time - cell.lastD < cell.setup) {
    add({ViolationKind::SETUP, c, cells_[c].d, cell.lastD, time, cell.setup, UNDEFINED});
  }
}

void TimingChecker::finish(int32_t end) {
  for (uint32_t c = 0; c < hot_.size(); ++c) {
    const Hot& cell = hot_[c];
    if (cold_[c].timing == nullptr || cell.qKnown) continue;
    const Clock& clock = clocks_[static_cast<size_t>(cell.clock)];
    const LogicValue capture = captureEdgeValue(cells_[c]);
    if (clock.edges[capture] == 0) continue;
    TimingViolation v{ViolationKind::X_AFTER_POWER_ON, c, cells_[c].q, end,
                      clock.firstEdge[capture], 0, UNDEFINED};
    v.edges = clock.edges[capture];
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
