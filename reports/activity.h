#ifndef GATESIM_REPORTS_ACTIVITY_H
#define GATESIM_REPORTS_ACTIVITY_H

#include <cstdint>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/simulator.h"
#include "netlist/netlist.h"
#include "reports/job_thread.h"
#include "reports/signal_names.h"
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

// One wire's activity as a run goes, value by value. Only a change (a value
// that differs from the one before) is counted, and without knowing which
// change of its time unit will be the last: a change in the same unit as
// the change before makes that one a glitch (IG), and a change in a later
// unit settles the unit of the change before, whose last change it was (TC
// when it went 0 -> 1 or 1 -> 0); the time units since the change before
// held that change's value. The tally starts one unit before the counts,
// so that the first change, in a unit after that start, makes no glitch;
// the time at the first value starts at -1 for that unit.
struct ActivityTally {
  int32_t last = -1;          // the time of the last change (or of the start)
  uint32_t tc = 0;            // the toggles that lasted, before the last change
  uint32_t held[2] = {0, 0};  // the time at 0 and at 1 before `last`, modulo 2^32
  uint32_t ig = 0;            // the glitches, modulo 2^32 (igHigh: the rest)
  uint8_t value = 2;          // the last value stored: 0, 1, 2 for x
  uint8_t toggle = 0;         // the last change went 0 -> 1 or 1 -> 0
  uint8_t igHigh = 0;

  // Starts the counts at `from` with the value `v` (0, 1, 2) of the wire
  // then.
  void start(int32_t from, uint32_t v) {
    last = from - 1;
    value = static_cast<uint8_t>(v);
    held[0] = v == 0 ? UINT32_MAX : 0;
    held[1] = v == 1 ? UINT32_MAX : 0;
  }
  // `v` (0, 1, 2) stored at `time`, from the start on. REQUIRES: time > the
  // start, and no earlier than the value before.
  void store(uint32_t v, int32_t time) {
    if (v == value) return;
    const auto since = static_cast<uint32_t>(time - last);
    held[value & 1] += value < 2 ? since : 0;
    const uint32_t same = since == 0;
    igHigh += __builtin_add_overflow(ig, same, &ig);
    tc += (same ^ 1) & toggle;
    toggle = (value ^ v) == 1;
    last = time;
    value = static_cast<uint8_t>(v);
  }
  // The counts from `from` until `end`, the first time unit after them.
  WireActivity activity(int32_t from, int64_t end) const;
};

// Counts the activity of the chosen wires of a run, in memory that follows
// the wires, not the run: an ActivityTally each.
//
// The run's own work for a value is small. As a listener the counter puts
// the wire's index and the value in a list in the order stored, four bytes
// each, with a mark wherever the time changes; a writer that looks the index
// up already hands them to add(), for the wires it dumps
// (VcdWriter::countInto, FstWriter::countInto). The counts are made a chunk
// at a time, on a thread of the counter's own (started once) while the run
// goes on when there are threads, fetching the tallies a few values ahead,
// and a chunk's memory is used again: a run stores values
// in the order of its events, which on a large circuit jumps from wire to
// wire, and the tallies of 100,000 wires are far from the cache.
class ActivityCounter : public ChangeListener {
 public:
  // Entries a chunk of the list holds, time marks included.
  static constexpr size_t kChunk = size_t{1} << 16;

  // `selected` as layoutDump() takes it (null: every wire); the counts
  // start at time `from`, with each wire's value as it was then. With
  // `threads` above 1 the chunks are counted beside the run.
  ActivityCounter(const Netlist& netlist, const std::vector<uint8_t>* selected, int32_t from,
                  int32_t threads = 1);
  ~ActivityCounter() override;
  ActivityCounter(const ActivityCounter&) = delete;
  ActivityCounter& operator=(const ActivityCounter&) = delete;

  void record(int32_t wire, LogicValue value, int32_t time) override {
    const int32_t index = denseIndex_ != nullptr ? denseIndex_[wire] : wires_.indexOf(wire);
    if (!all_ && counted_[static_cast<size_t>(index)] == 0) return;
    add(static_cast<uint32_t>(index), value, time);
  }
  // A value stored on the counted wire of index `index` in wires(), in the
  // run's order (before `from` too).
  void add(uint32_t index, LogicValue value, int32_t time) {
    if (time != time_) {
      *tail_++ = kTimeMark | static_cast<uint32_t>(time);
      time_ = time;
    }
    *tail_++ = index << 2 | (value < 2 ? static_cast<uint32_t>(value) : 2);
    if (tail_ >= full_) handOn();
  }
  // Closes the counts at the end of time unit endTime. Call once, after the
  // run.
  void finish(int32_t endTime);

  const UsedWires& wires() const { return wires_; }
  // Whether the wire of index `index` in wires() is counted.
  bool counted(size_t index) const { return counted_[index] != 0; }
  WireActivity activity(size_t index) const { return tallies_[index].activity(from_, end_); }
  int32_t from() const { return from_; }
  // The time units counted: from `from` to the end, once finish() was called.
  int64_t duration() const { return end_ - from_; }

 private:
  // An entry of the list: the wire's index << 2 | its value (0, 1, 2 for
  // x), or kTimeMark | the time of the values that follow.
  static constexpr uint32_t kTimeMark = uint32_t{1} << 31;
  // Jobs that wait for the counter's thread at most; the chunks of the ring
  // (those waiting, the one counted and the one gathered).
  static constexpr size_t kWaiting = 4;
  static constexpr size_t kRing = kWaiting + 2;
  void handOn();
  void countList(const uint32_t* entries, size_t size);

  UsedWires wires_;
  const int32_t* denseIndex_;
  int32_t from_;
  int64_t end_ = 0;
  // By wire index, with room up to a power of two (see countList).
  std::vector<ActivityTally> tallies_;
  std::vector<uint8_t> counted_;  // by wire index
  bool all_ = true;               // every wire is counted
  // The chunks of the list, used in turn: with threads, a chunk handed on
  // is counted by `beside_` while the next is gathered, and is gathered into
  // again only kRing chunks later, when JobThread's bound on the jobs
  // waiting has made sure it was counted. Without threads, one chunk.
  std::vector<std::vector<uint32_t>> ring_;
  size_t gathering_ = 0;  // the chunk being gathered
  uint32_t* tail_ = nullptr;  // the end of the entries gathered
  uint32_t* full_ = nullptr;  // room for a mark and a value is left before here
  int32_t time_ = -1;         // the time of the last mark
  std::unique_ptr<JobThread> beside_;
  // The time of the values being counted (the last mark of a list).
  int32_t countedTime_ = 0;
};

struct ActivityReportOptions {
  std::string design;   // the circuit's name: the SAIF design and instance
  std::string date;
  std::string program;  // the program that wrote it
  std::string version;  // its version
  size_t mostActive = 10;  // the table's list of the wires of most activity
  // The wires' names, of the counter's wires(); made anew when null.
  const SignalNames* names = nullptr;
  int32_t threads = 1;  // the threads that may write the SAIF's parts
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
