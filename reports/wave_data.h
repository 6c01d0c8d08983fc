#ifndef GATESIM_REPORTS_WAVE_DATA_H
#define GATESIM_REPORTS_WAVE_DATA_H

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/history.h"
#include "engine/simulator.h"
#include "netlist/netlist.h"

// The waveforms of a run as the waveform page reads them: one JSON object
// (format "gatesim-wave 1"), every string escaped by appendJsonString so that
// the text may stand inside an HTML <script> element as it is.
//
//   {"format":"gatesim-wave 1",
//    "circuit":"half_adder",        the CIRCUIT name, or the base name
//    "end":42,                      the last time unit of the traces
//    "mode":0,
//    "rows":[                       in the order of the trace report
//      {"name":"A","wire":1,"kind":"input",     kind: input, internal, output
//       "changes":[0,2,10,1,30,0]}, ...],       time, code, time, code, ...
//    "multi":[[row,time,"0x1"], ...],           every value of a unit that
//                                               stored three or more, in order
//    "buses":[{"name":"q","bits":[4,3,2]}],     row indices, bit 0 first
//                                               (findBuses of reports/buses.h)
//    "stop":"Error:  zero-delay loop ...",      only when the run stopped
//    "timing":{"count":N,"violations":[        only when timing was checked
//      {"kind":"setup","cell":"q[2]",          the first of them, in order
//       "text":"setup at q[2]: D changed ...",
//       "clock":0,"q":15,"from":49,"to":50}]}} the wires marked, the units
//
// A row's changes are its history's entries up to "end": a time unit at which
// values were stored and the trace code of that unit (engine/history.h): 0,
// 1, 2 for a single 0, 1, x; 3 + e + 4 * f for a unit that ended on f after e
// (e = 3: after two or more values, whose full list "multi" gives when the
// writer was handed the stored sequences). The value of a row at the end of
// a time unit is the final value of its latest change at or before it, x
// before the first. Internal rows are named by their wire number, as the
// trace report labels them; names are display names (markup_text.h).

// A ChangeListener that records every value into a History and keeps, for
// each time unit at which a wire was given three or more values, all of them
// in order: the values that a History sums up as "several, then this one".
// Wires the History does not record keep nothing here either.
class StoredSequences : public ChangeListener {
 public:
  // Receives wires by number and keeps them by the netlist's index, as the
  // History does. REQUIRES: `netlist` and `history` outlive this object, and
  // `history` has a slot for every index of the netlist; `wanted`, by index,
  // tells which wires are recorded: 0 for none, else the number of rows that
  // show the wire (waveRows), which dataBytes() counts (255 at most).
  StoredSequences(const Netlist& netlist, History& history, std::vector<uint8_t> wanted);

  void record(int32_t wire, LogicValue value, int32_t time) override;

  // At least the bytes that the rows' changes and the "multi" list of the
  // values recorded so far take in the wave data: the size of a page
  // grows with it, so that a bound on the page is checked as the run goes.
  int64_t dataBytes() const { return bytes_; }

  // The values stored on `wire` at `time`, in order, as the characters
  // '0', '1' and 'x', when there were three or more; nullptr otherwise.
  const std::string* valuesIn(int32_t wire, int32_t time) const;
  // Every (wire, time) with three or more values, by wire, then by time.
  template <class Visit>
  void forEach(Visit visit) const {
    sortUnits();
    for (const uint32_t i : order_) visit(netlist_.numberOf(multi_[i].wire), multi_[i].time, multi_[i].values);
  }

 private:
  struct Unit {
    int32_t time = -1;  // the time unit of the latest value, -1 before any
    int32_t open = -1;  // its entry in multi_ once it has three values, else -1
    char first = 0;     // its first and second values, 0 when not given
    char second = 0;
  };
  struct Multi {
    int32_t wire;  // the netlist's index of the wire
    int32_t time;
    std::string values;
  };
  // Orders multi_ by wire and time into order_, once after the run (each
  // wire's units come in time order already).
  void sortUnits() const;

  const Netlist& netlist_;
  History& history_;
  std::vector<uint8_t> wanted_;  // by wire number
  std::vector<Unit> units_;      // by wire number
  std::deque<Multi> multi_;  // in the order the units got their third value; never moved
  mutable std::vector<uint32_t> order_;  // indices into multi_
  mutable bool sorted_ = true;
  int64_t bytes_ = 0;
};

// A timing violation as the page marks it: on the rows of the cell's clock
// and Q, the time units from `from` to `to`.
struct WaveTimingMark {
  std::string kind;  // "setup", "hold", ... (timing/timing_checks.h)
  std::string cell;
  std::string text;  // the message, as standard error has it
  int32_t clock = -1;
  int32_t q = -1;
  int32_t from = 0;
  int32_t to = 0;
};

struct WaveOptions {
  std::string circuit;      // "circuit": the circuit's name
  int32_t printFlags = 0;   // PRINT_INTERNAL adds the internal wires
  int32_t mode = MODE_LATE;
  std::string stop;         // the message of a stopped run; empty when complete
  // The full values of units with three or more; without them "multi" is
  // empty and such a unit is known only by its code.
  const StoredSequences* sequences = nullptr;
  // The timing checks of the run: "timing" is written when they were made.
  bool timingChecked = false;
  int64_t timingCount = 0;  // every violation, marked or not
  std::vector<WaveTimingMark> timing;
  // Text written verbatim as further members before the closing brace, each
  // starting with a comma (",\"schematic\":{...}"); the caller escapes it.
  std::string extraMembers;
};

// The character of a single value: '0', '1' or 'x'.
char valueChar(LogicValue value);

// Writes the wave data of a run whose traces end at `end` (reportEndTime).
// Reads the netlist and the history and changes neither.
void writeWaveData(std::ostream& out, const Netlist& netlist, const History& history, int32_t end,
                   const WaveOptions& options);

// A row of the wave data: a drawn wire and its trace label.
struct WaveRow {
  int32_t wire;
  std::string name;  // as the netlist holds it (not yet escaped)
  char kind;         // 'i' input, 'w' internal, 'o' output
};
// The rows in the order of the trace report.
std::vector<WaveRow> waveRows(const Netlist& netlist, int32_t printFlags);
// By the netlist's index of each wire, the number of rows that show it (255
// at most): what StoredSequences takes as `wanted`.
std::vector<uint8_t> rowsByIndex(const Netlist& netlist, int32_t printFlags);

#endif  // GATESIM_REPORTS_WAVE_DATA_H
