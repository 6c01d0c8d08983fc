#ifndef GATESIM_REPORTS_ACTIVITY_H
#define GATESIM_REPORTS_ACTIVITY_H

#include <cstdint>
#include <ostream>
#include <string>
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
// `next` (when not null).
class ActivityCounter : public ChangeListener {
 public:
  // `selected` as layoutDump() takes it (null: every wire); the counts
  // start at time `from`, with each wire's value as it was then.
  ActivityCounter(const Netlist& netlist, const std::vector<uint8_t>* selected, int32_t from,
                  ChangeListener* next = nullptr);

  void record(int32_t wire, LogicValue value, int32_t time) override;
  // Closes the counts at the end of time unit endTime. Call once, after the
  // run.
  void finish(int32_t endTime);

  const UsedWires& wires() const { return wires_; }
  // Whether the wire of index `index` in wires() is counted.
  bool counted(size_t index) const { return state_[index].counted != 0; }
  WireActivity activity(size_t index) const;
  int32_t from() const { return from_; }
  // The time units counted: from `from` to the end, once finish() was called.
  int64_t duration() const { return end_ - from_; }

 private:
  struct State {
    uint8_t value = 2;    // the last value stored (0, 1, 2 for x)
    uint8_t pending = 0;  // the last change of the unit at `last`: 0 none, 1 a toggle, 2 another
    uint8_t counted = 0;
    int32_t last = 0;     // the time of the last value stored
    int64_t held[3] = {0, 0, 0};
    int64_t tc = 0;
    int64_t ig = 0;
  };
  void recordBefore(State& state, uint8_t value, int32_t time);

  UsedWires wires_;
  const int32_t* denseIndex_;
  ChangeListener* next_;
  int32_t from_;
  int64_t end_ = 0;
  std::vector<State> state_;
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
