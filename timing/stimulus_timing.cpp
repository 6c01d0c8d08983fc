#include "timing/stimulus_timing.h"

#include <algorithm>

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
  std::vector<InputWindow> windows;
  for (const InputWindow& w : analysis.inputs) {
    if (w.clock != clock || !w.reaches) continue;
    if (std::find(wires.begin(), wires.end(), w.wire) == wires.end()) continue;
    InputWindow at = windowAt(w, c, period);
    if (at.always) continue;
    // A window before the edge is the same window a period later.
    if (!at.never && at.latest < 1) {
      at.earliest += period;
      at.latest += period;
    }
    if (at.never) {
      timing.safe = false;
      continue;
    }
    timing.time = std::max(timing.time, at.earliest);
    windows.push_back(at);
  }
  for (const InputWindow& w : windows) timing.safe = timing.safe && timing.time <= w.latest;
  return timing;
}
