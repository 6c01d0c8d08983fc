#include "timing/stimulus_timing.h"

#include <algorithm>

#include "netlist/text.h"

int32_t clockOnWire(const TimingAnalysis& analysis, int32_t wire) {
  for (size_t k = 0; k < analysis.clocks.size(); ++k) {
    if (analysis.clocks[k].wire == wire) return static_cast<int32_t>(k);
  }
  return -1;
}

InputTiming inputTiming(const TimingAnalysis& analysis, int32_t clock, int64_t period,
                        const std::vector<int32_t>& wires) {
  const ClockReport& c = analysis.clocks[static_cast<size_t>(clock)];
  InputTiming timing;
  timing.edge = referenceEdge(c);
  timing.times.assign(wires.size(), 1);
  for (const InputWindow& w : analysis.inputs) {
    if (w.clock != clock || !w.reaches) continue;
    for (size_t i = 0; i < wires.size(); ++i) {
      if (wires[i] != w.wire) continue;
      const InputWindow at = windowAt(w, c, period);
      if (at.never) {
        timing.safe = false;
        continue;
      }
      timing.times[i] = at.earliest;
    }
  }
  return timing;
}

namespace {

using Kind = StimulusSource::Kind;

bool isVector(const StimulusSource& s) {
  return s.kind == Kind::RANDOM || s.kind == Kind::EXHAUSTIVE || s.kind == Kind::COUNT;
}

int32_t wireOf(const Netlist& netlist, const StimulusSource::Input& input) {
  return netlist.inputs().find(input.name)->second;
}

std::string quoted(std::string_view name) {
  std::string text(1, '\'');
  appendPrintable(text, name);
  text += '\'';
  return text;
}

// The time of the first active edge (rising, or falling for `edge` 1) of
// `clock` at or after `from`.
int64_t edgeAtOrAfter(const StimulusSource& clock, int edge, int64_t from) {
  int64_t first = clock.firstEdge + (edge == 0 ? 0 : clock.period / 2);
  if (from <= first) return first;
  return first + (from - first + clock.period - 1) / clock.period * clock.period;
}

}  // namespace

bool timeStimulus(const Netlist& netlist, const TimingAnalysis* analysis, std::string_view fileName,
                  std::vector<StimulusSource>& sources, std::vector<std::string>& notes,
                  std::string& error) {
  const std::string cellMap = "the cell map of " + printableString(fileName);
  // The clocks: a period for each, and the first that clocks cells.
  const StimulusSource* reference = nullptr;
  int32_t referenceClock = -1;
  for (StimulusSource& s : sources) {
    if (s.kind != Kind::CLOCK) continue;
    const std::string name = quoted(s.inputs.front().name);
    const int32_t clock = analysis == nullptr ? -1 : clockOnWire(*analysis, wireOf(netlist, s.inputs.front()));
    if (s.period == 0) {
      if (clock < 0) {
        error = "--clock " + name + " has no period, and " +
                (analysis == nullptr ? cellMap + " is missing: give --clock NAME:PERIOD"
                                     : name + " clocks no cell of " + cellMap + ": give --clock NAME:PERIOD");
        return false;
      }
      const ClockReport& c = analysis->clocks[static_cast<size_t>(clock)];
      if (!c.hasPeriod) {
        error = "--clock " + name + " has no period, and the timing of " + printableString(fileName) +
                " has none (" + c.noPeriod + "): give --clock NAME:PERIOD";
        return false;
      }
      s.period = stimulusPeriod(c);
      s.firstEdge = firstEdge(c, s.period);
      std::string why = c.period == s.period ? std::string(", the minimum clock period") : std::string();
      if (c.period != s.period) {
        why = c.inputPeriod > c.period
                  ? ", the shortest at which every input has a safe time (" + std::to_string(c.inputPeriod) + ")"
                  : ", the minimum clock period (" + std::to_string(c.period) + ")";
        if (s.period != std::max(c.period, c.inputPeriod)) why += " rounded up to an even number";
      }
      notes.push_back("--clock " + name + ": period " + std::to_string(s.period) + why + "; first rising edge at " +
                      std::to_string(s.firstEdge));
    }
    if (reference == nullptr && clock >= 0) {
      reference = &s;
      referenceClock = clock;
    }
  }
  std::vector<int32_t> vectorInputs;
  bool vectors = false;
  for (const StimulusSource& s : sources) {
    if (!isVector(s)) continue;
    vectors = true;
    for (const auto& input : s.inputs) vectorInputs.push_back(wireOf(netlist, input));
  }
  if (reference == nullptr) {
    for (const StimulusSource& s : sources) {
      if (s.kind == Kind::PULSE && s.to == 0) {
        error = "--pulse " + quoted(s.inputs.front().name) + " has no end, and no --clock clocks a cell of " +
                cellMap + ": give --pulse NAMES:FROM:TO";
        return false;
      }
      if (isVector(s) && s.period == 0) {
        error = "--random, --exhaustive and --count need --period";
        return false;
      }
    }
    return true;
  }
  const ClockReport& clock = analysis->clocks[static_cast<size_t>(referenceClock)];
  const int64_t period = reference->period;
  const std::string clockName = quoted(reference->inputs.front().name);
  const InputTiming timing = inputTiming(*analysis, referenceClock, period, vectorInputs);
  const char* edgeName = timing.edge == 0 ? "rising" : "falling";
  if (vectors) {
    int64_t vectorPeriod = 0;
    for (StimulusSource& s : sources) {
      if (isVector(s) && s.period == 0) s.period = period;
      if (isVector(s)) vectorPeriod = s.period;
    }
    if (vectorPeriod % period != 0) {
      notes.push_back("warning: the vectors every " + std::to_string(vectorPeriod) + " are not in step with the clock " +
                      clockName + " of period " + std::to_string(period) + ": they change at 0, " +
                      std::to_string(vectorPeriod) + ", ... as given");
    } else {
      const int64_t base = edgeAtOrAfter(*reference, timing.edge, 1);
      size_t next = 0;
      int64_t earliest = INT64_MAX;
      int64_t latest = 0;
      for (StimulusSource& s : sources) {
        if (!isVector(s)) continue;
        s.second = base;
        s.offsets.assign(timing.times.begin() + static_cast<std::ptrdiff_t>(next),
                         timing.times.begin() + static_cast<std::ptrdiff_t>(next + s.inputs.size()));
        next += s.inputs.size();
        for (const int64_t t : s.offsets) {
          earliest = std::min(earliest, t);
          latest = std::max(latest, t);
        }
      }
      notes.push_back("the vectors change " +
                      (earliest == latest ? std::to_string(earliest)
                                          : "from " + std::to_string(earliest) + " to " + std::to_string(latest)) +
                      " after each " + edgeName + " edge of " + clockName + ", as the timing allows" +
                      (timing.safe ? "" : ": warning: for some of their inputs no time is safe"));
      if (clock.hasPeriod && period < clock.period) {
        notes.push_back("warning: the clock " + clockName + " runs at " + std::to_string(period) +
                        ", below its minimum clock period " + std::to_string(clock.period));
      }
    }
  }
  for (StimulusSource& s : sources) {
    if (s.kind != Kind::PULSE || s.to != 0) continue;
    std::vector<int32_t> wires;
    for (const auto& input : s.inputs) wires.push_back(wireOf(netlist, input));
    const InputTiming release = inputTiming(*analysis, referenceClock, period, wires);
    const int64_t first = edgeAtOrAfter(*reference, release.edge, s.from + 1);
    const int64_t after = *std::max_element(release.times.begin(), release.times.end());
    s.to = first + period + after;
    notes.push_back("--pulse " + quoted(s.inputs.front().name) + ": from " + std::to_string(s.from) + " to " +
                    std::to_string(s.to) + ", " + std::to_string(after) + " after the second " +
                    (release.edge == 0 ? "rising" : "falling") + " edge of " + clockName);
  }
  return true;
}
