#ifndef GATESIM_REPORTS_ACTIVITY_H
#define GATESIM_REPORTS_ACTIVITY_H

#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"
#include "reports/used_wires.h"

// The switching activity of one wire over a run, as SAIF counts it. A
// change is a stored value that differs from the value before it; the last
// change of a time unit lasts (the wire holds its value to the end of the
// unit), every other change of that unit does not.
//  - T0, T1, TX: the time units at the end of which the wire held 0, 1, x;
//  - TC: the changes that last and go from 0 to 1 or from 1 to 0;
//  - IG: the changes that do not last a whole time unit (glitches, of any
//    values).
// A glitch 1 -> 0 -> 1 within one unit is one IG and one TC; a change to or
// from x that lasts counts in neither.
struct WireActivity {
  int64_t t0 = 0;
  int64_t t1 = 0;
  int64_t tx = 0;
  int64_t tc = 0;
  int64_t ig = 0;
};

// Counts the activity of the chosen wires of a run as it runs, in memory
// that follows the wires, not the run, and passes every stored value on to
// `next` (when not null). With more than one thread the values are gathered
// in chunks and counted by a thread of their own while the run goes on (the
// run's own work is then only to gather them); the counts are the same.
class ActivityCounter : public ChangeListener {
 public:
  // Values a chunk: with threads, a chunk's count goes on beside the run.
  static constexpr size_t kChunk = size_t{1} << 18;
  static constexpr size_t kChunkAlone = size_t{1} << 12;

  // `selected` as layoutDump() takes it (null: every wire); the counts
  // start at time `from`, with each wire's value as it was then.
  ActivityCounter(const Netlist& netlist, const std::vector<uint8_t>* selected, int32_t from,
                  ChangeListener* next = nullptr, int32_t threads = 1);
  ~ActivityCounter() override;
  ActivityCounter(const ActivityCounter&) = delete;
  ActivityCounter& operator=(const ActivityCounter&) = delete;

  void record(int32_t wire, LogicValue value, int32_t time) override {
    if (next_ != nullptr) next_->record(wire, value, time);
    gather(wire, value, time);
  }
  // Counts a stored value without passing it on (see CountingTee). The
  // values are gathered and counted a chunk at a time, so that the count
  // can fetch each wire's state ahead of its use.
  void gather(int32_t wire, LogicValue value, int32_t time) {
    const uint8_t v = value < 2 ? static_cast<uint8_t>(value) : 2;
    const int32_t index = denseIndex_ != nullptr ? denseIndex_[wire] : wires_.indexOf(wire);
    if (!all_ && counted_[static_cast<size_t>(index)] == 0) return;
    if (time < from_) {  // before the counts: the value alone
      state_[static_cast<size_t>(index)].value = v;
      return;
    }
    if (time != time_) {
      gathering_.times.emplace_back(static_cast<uint32_t>(gathering_.values.size()), time);
      time_ = time;
    }
    gathering_.values.push_back(static_cast<uint32_t>(index) << 2 | v);
    if (gathering_.values.size() >= chunk_) handOn();
  }
  // Closes the counts at the end of time unit endTime. Call once, after the
  // run.
  void finish(int32_t endTime);

  const UsedWires& wires() const { return wires_; }
  // Whether the wire of index `index` in wires() is counted.
  bool counted(size_t index) const { return counted_[index] != 0; }
  WireActivity activity(size_t index) const;
  int32_t from() const { return from_; }
  // The time units counted: from `from` to the end, once finish() was called.
  int64_t duration() const { return end_ - from_; }

 private:
  // Small, for the cache (one line each): times fit 32 bits, and so do the
  // toggles (one a time unit at most); a glitch count that passes 32 bits
  // goes on in igCarry_. The time at x is what the other two leave of the
  // duration.
  struct alignas(32) State {
    int32_t last = 0;     // the time of the last value stored
    uint8_t value = 2;    // the last value stored (0, 1, 2 for x)
    uint8_t pending = 0;  // the last change of the unit at `last`: 0 none, 1 a toggle, 2 another
    uint32_t tc = 0;
    uint32_t ig = 0;
    uint32_t held[3] = {0, 0, 0};  // the time at 0, at 1 (and at x, unused)
  };
  void carry(size_t index);
  // One stored value of the wire of index `index`, counted.
  void count(size_t index, uint8_t value, int32_t time);
  // The values gathered: the wire's index << 2 | value, and where each time
  // starts.
  struct Chunk {
    std::vector<uint32_t> values;
    std::vector<std::pair<uint32_t, int32_t>> times;  // (first value, time)
  };
  void countChunk(const Chunk& chunk);
  void handOn();

  UsedWires wires_;
  const int32_t* denseIndex_;
  ChangeListener* next_;
  int32_t from_;
  int64_t end_ = 0;
  std::vector<State> state_;
  std::vector<uint8_t> counted_;  // by wire index
  bool all_ = true;               // every wire is counted
  std::vector<std::pair<size_t, int64_t>> igCarry_;  // (wire index, 2^32 glitches passed)
  bool threaded_ = false;  // counted by a thread of its own
  size_t chunk_;
  Chunk gathering_;
  Chunk counting_;
  int32_t time_ = -1;  // the time of the last value gathered
  std::thread counter_;
};

// Passes each stored value to a listener of a known type (a direct call),
// then to an ActivityCounter: the cheaper chain for a writer whose class is
// final.
template <class Next>
class CountingTee final : public ChangeListener {
 public:
  CountingTee(Next& next, ActivityCounter& counter) : next_(next), counter_(counter) {}
  void record(int32_t wire, LogicValue value, int32_t time) override {
    next_.record(wire, value, time);
    counter_.gather(wire, value, time);
  }

 private:
  Next& next_;
  ActivityCounter& counter_;
};

struct ActivityReportOptions {
  std::string design;   // the circuit's name: the SAIF design and instance
  std::string date;
  std::string program;  // the program that wrote it
  std::string version;  // its version
  size_t mostActive = 10;  // the table's list of the wires of most activity
};

// Writes the activity as SAIF 2.0 (backward, the time unit 1 ns): the
// design's one instance with a NET entry for each counted wire under the
// name SignalNames gives it, and for each other name the input and output
// maps give it. A name is an identifier as SAIF escapes one: letters,
// digits and '_' as they are, other printable ASCII after a backslash,
// other bytes as _xHH.
void writeSaif(std::ostream& out, const Netlist& netlist, const ActivityCounter& activity,
               const ActivityReportOptions& options);

// A name as a SAIF identifier (above).
std::string saifIdentifier(std::string_view name);

enum class ActivityFormat { Saif, Text, Json };

// Reads the name of a format: saif, text or json.
bool parseActivityFormat(std::string_view text, ActivityFormat& format);

// Writes the activity as a table: the totals over the counted wires, the
// wires of most activity (TC + IG, the most first) and a row for every
// counted wire in the order of its number; as text, or as one JSON object.
void writeActivityTable(std::ostream& out, const Netlist& netlist, const ActivityCounter& activity,
                        const ActivityReportOptions& options, ActivityFormat format);

// Writes the activity in `format` (SAIF, or a table).
void writeActivity(std::ostream& out, const Netlist& netlist, const ActivityCounter& activity,
                   const ActivityReportOptions& options, ActivityFormat format);

#endif  // GATESIM_REPORTS_ACTIVITY_H
