#include "reports/stimulus_writer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <ostream>

#include "netlist/imported_netlist.h"

namespace {

constexpr int64_t kDone = std::numeric_limits<int64_t>::max();

// Records gathered into one string and written out in large pieces.
class RecordBuffer {
 public:
  explicit RecordBuffer(std::ostream& out) : out_(out) { text_.reserve(kFlushAt + 256); }
  ~RecordBuffer() { flush(); }
  void header(const std::string& name) { text_ += "STIMULUS " + name + "\n"; }
  void record(const std::string& name, int64_t time, char value) {
    text_ += "INPUT ";
    text_ += name;
    text_ += ' ';
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, time).ptr;
    text_.append(digits, end);
    text_ += ' ';
    text_ += value;
    text_ += '\n';
    if (text_.size() >= kFlushAt) flush();
  }
  void flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  static constexpr size_t kFlushAt = size_t{1} << 16;
  std::ostream& out_;
  std::string text_;
};

char bitOf(uint64_t number, int32_t bit) {
  return bit < 64 && ((number >> bit) & 1) != 0 ? '1' : '0';
}

// One source as it runs: the time of its next records, and those records.
class Generator {
 public:
  explicit Generator(const StimulusSource& source)
      : source_(source), values_(source.inputs.size(), ' '), random_(source.seed) {
    using Kind = StimulusSource::Kind;
    switch (source.kind) {
      case Kind::CLOCK:
        // Step -1 is the low level before a first edge later than 0.
        step_ = source.firstEdge > 0 ? -1 : 0;
        break;
      case Kind::PULSE:
        step_ = source.from > 0 ? -1 : 0;
        break;
      case Kind::SET:
      case Kind::RANDOM:
      case Kind::COUNT:
        break;
      case Kind::EXHAUSTIVE:
        steps_ = exhaustiveVectors(source.inputs.size());
        break;
    }
    next_ = timeOf(step_);
  }

  int64_t nextTime() const { return next_; }

  // Writes the records of nextTime() and moves on to the next.
  void emit(RecordBuffer& out) {
    using Kind = StimulusSource::Kind;
    const StimulusSource& s = source_;
    if (pendingAt_ < pending_.size()) {
      // The records of a vector whose inputs change at times of their own.
      flushPending(out);
      return;
    }
    switch (s.kind) {
      case Kind::CLOCK:
        all(out, step_ >= 0 && step_ % 2 == 0 ? '1' : '0');
        break;
      case Kind::PULSE:
        all(out, step_ == 0 ? s.level : s.level == '1' ? '0' : '1');
        break;
      case Kind::SET:
        for (size_t i = 0; i < s.inputs.size(); ++i) {
          out.record(s.inputs[i].name, next_, s.undefined ? 'x' : bitOf(s.value, s.inputs[i].bit));
        }
        break;
      case Kind::RANDOM:
        vector(out, [&](const StimulusSource::Input&) { return (random_.next() >> 63) != 0 ? '1' : '0'; });
        break;
      case Kind::EXHAUSTIVE:
      case Kind::COUNT: {
        uint64_t number = static_cast<uint64_t>(step_);
        if (s.kind == Kind::COUNT && s.inputs.size() < 64) number &= (uint64_t{1} << s.inputs.size()) - 1;
        if (s.gray) number ^= number >> 1;
        vector(out, [&](const StimulusSource::Input& input) { return bitOf(number, input.bit); });
        break;
      }
    }
    if (pendingAt_ < pending_.size()) {
      next_ = pending_[pendingAt_].time;
      return;
    }
    ++step_;
    next_ = timeOf(step_);
  }

 private:
  void all(RecordBuffer& out, char value) {
    for (const auto& input : source_.inputs) out.record(input.name, next_, value);
  }
  // A vector: every input at the first, then only those that change; after
  // the first, each at its offset when the source gives offsets, in the
  // order of the times and, at one time, of the inputs.
  template <typename ValueOf>
  void vector(RecordBuffer& out, ValueOf valueOf) {
    const bool later = step_ > 0 && !source_.offsets.empty();
    for (size_t i = 0; i < source_.inputs.size(); ++i) {
      const char value = valueOf(source_.inputs[i]);
      if (value == values_[i]) continue;
      values_[i] = value;
      if (later) {
        pending_.push_back({next_ + source_.offsets[i], i, value});
      } else {
        out.record(source_.inputs[i].name, next_, value);
      }
    }
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.time < b.time; });
  }
  // Writes the pending records of nextTime(); then the next time is the
  // next pending record's, or the next vector's.
  void flushPending(RecordBuffer& out) {
    for (; pendingAt_ < pending_.size() && pending_[pendingAt_].time == next_; ++pendingAt_) {
      out.record(source_.inputs[pending_[pendingAt_].input].name, next_, pending_[pendingAt_].value);
    }
    if (pendingAt_ < pending_.size()) {
      next_ = pending_[pendingAt_].time;
      return;
    }
    pending_.clear();
    pendingAt_ = 0;
    ++step_;
    next_ = timeOf(step_);
  }

  // The time of records `step`, or kDone past the last.
  int64_t timeOf(int64_t step) const {
    using Kind = StimulusSource::Kind;
    const StimulusSource& s = source_;
    switch (s.kind) {
      case Kind::CLOCK:
        if (step < 0) return 0;
        return s.firstEdge + (step / 2) * s.period + (step % 2) * (s.period / 2);
      case Kind::PULSE:
        return step < 0 ? 0 : step == 0 ? s.from : step == 1 ? s.to : kDone;
      case Kind::SET:
        return step == 0 ? s.from : kDone;
      case Kind::EXHAUSTIVE:
        if (step >= steps_) return kDone;
        [[fallthrough]];
      case Kind::RANDOM:
      case Kind::COUNT:
        if (s.second > 0 && step > 0) return s.second + (step - 1) * s.period;
        return step * s.period;
    }
    return kDone;
  }

  struct Pending {
    int64_t time;
    size_t input;
    char value;
  };
  const StimulusSource& source_;
  std::vector<Pending> pending_;  // the records of the current vector, by time
  size_t pendingAt_ = 0;          // the first of them not yet written
  std::vector<char> values_;  // the last value a vector gave each input; ' ' before the first
  SeededRandom random_;
  int64_t step_ = 0;
  int64_t steps_ = kDone;  // EXHAUSTIVE: the number of vectors
  int64_t next_ = 0;
};

}  // namespace

int64_t exhaustiveVectors(size_t width) {
  return width >= 63 ? kDone : int64_t{1} << width;
}

void writeStimulus(const std::string& name, const std::vector<StimulusSource>& sources,
                   const std::vector<std::string>& others, char othersValue, int64_t until,
                   std::ostream& out) {
  RecordBuffer buffer(out);
  buffer.header(name);
  for (const std::string& other : others) buffer.record(other, 0, othersValue);
  std::vector<Generator> generators;
  generators.reserve(sources.size());
  for (const StimulusSource& source : sources) generators.emplace_back(source);
  for (;;) {
    int64_t time = kDone;
    for (const Generator& g : generators) time = std::min(time, g.nextTime());
    if (time > until) break;
    for (Generator& g : generators) {
      if (g.nextTime() == time) g.emit(buffer);
    }
  }
}
