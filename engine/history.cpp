#include "engine/history.h"

#include <algorithm>

LogicValue finalValue(TraceCode code) {
  if (code == 0 || (code >= 3 && code <= 6)) return LOW;
  if (code == 1 || (code >= 7 && code <= 10)) return HIGH;
  return UNDEFINED;
}

void History::sort() const {
  // A counting sort by wire: the log is in time order, so each wire's run
  // comes out in time order too.
  runStart_.assign(last_.size() + 1, 0);
  for (const LogEntry& entry : log_) ++runStart_[entry.wire + 1];
  for (size_t i = 1; i < runStart_.size(); ++i) runStart_[i] += runStart_[i - 1];
  std::vector<uint32_t> next(runStart_.begin(), runStart_.end() - 1);
  runs_.resize(log_.size());
  for (const LogEntry& entry : log_) {
    runs_[next[entry.wire]++] = {static_cast<TraceCode>(entry.timeCode & kCodeMask),
                                 static_cast<int32_t>(entry.timeCode >> kCodeBits)};
  }
  // The log is not needed any more; give its memory back.
  BigArray<LogEntry>().swap(log_);
  sorted_ = true;
}

std::span<const Transition> History::transitions(int32_t wire) const {
  if (!sorted_) sort();
  if (wire < 0 || static_cast<size_t>(wire) >= last_.size()) return {};
  return {runs_.data() + runStart_[wire], runs_.data() + runStart_[wire + 1]};
}

LogicValue History::valueAt(int32_t wire, int32_t time) const {
  const std::span<const Transition> entries = transitions(wire);
  const auto after = std::upper_bound(entries.begin(), entries.end(), time,
                                      [](int32_t t, const Transition& entry) { return t < entry.time; });
  return after == entries.begin() ? UNDEFINED : finalValue((after - 1)->code);
}
