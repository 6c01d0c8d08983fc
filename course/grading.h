#ifndef GATESIM_COURSE_GRADING_H
#define GATESIM_COURSE_GRADING_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "cli/run_limits.h"
#include "reading/expected_table.h"
#include "netlist/storage_cells.h"
#include "cli/timing_run.h"

// Checking circuits against a table of expected values, as gatesim-check
// does: one circuit in this process, or many, each in a process of its own
// under limits.

// One value of the table compared with the run.
struct CheckOutcome {
  int64_t line = 0;  // the table row's line
  std::string wire;  // the column's name, as the header writes it
  int32_t time = 0;
  char expected = 'x';  // '0', '1' or 'x'
  char got = 0;         // '0', '1' or 'x'; 0 when the run stopped before
  bool passed() const { return got == expected; }
};

enum class CircuitStatus { Passed, Failed, Error };

// What became of one circuit.
struct CircuitResult {
  CircuitStatus status = CircuitStatus::Error;
  int64_t passed = 0;
  int64_t failed = 0;
  // Why the circuit has the status Error (a read error, a stopped run, a
  // limit), in one line; empty otherwise.
  std::string reason;
  // The time unit in which the run stopped; -1 for a complete run.
  int32_t stopTime = -1;
  // The checks in table order: every one, or only those that failed (see
  // compareWithTable).
  std::vector<CheckOutcome> checks;
  // The timing checks of the run (timing/timing_checks.h), made when the
  // circuit has a cell map: the texts of the first kShownTimingViolations
  // violations, how many there were in all, and whether they made the
  // circuit fail (--timing-errors).
  static constexpr size_t kShownTimingViolations = 20;
  bool timingChecked = false;
  std::vector<std::string> timing;
  int64_t timingViolations = 0;
  bool timingFailed = false;
};

// Simulates `netlist` with `stimulus` up to `until` in `mode` and compares
// the values at the end of each row's time unit with `table`, keeping only
// those values. Fills in passed, failed, the status (Failed when a check
// failed, Error when the run stopped, with the engine's message as the
// reason) and the checks (every one with `allChecks`, else the failed ones).
// The engine's message also goes to `err`.
// `limits` bound the whole run (--max-events), with a progress line on
// standard error when `progress`. With the cells of a cell map, the run's
// timing is checked as `timing` says: the violations are kept in the result
// (and written to `err` as writeTimingViolations does, under the name
// `circuitFile`), and under --timing-errors make a Passed circuit Failed.
CircuitResult compareWithTable(const Netlist& netlist, const Stimulus& stimulus,
                               const ExpectedTable& table, int32_t mode, int32_t until,
                               const RunLimits& limits, bool progress, bool allChecks,
                               std::ostream& err, const CellMap* cells = nullptr,
                               const TimingCheckSettings& timing = {},
                               std::string_view circuitFile = {});

// What the checks of many circuits share.
struct GradingSettings {
  int32_t mode = 0;
  int32_t until = 60;
  RunLimits limits;
  bool strict = false;
  bool allChecks = false;  // keep the passed checks too
  int jobs = 1;
  double timeLimit = 10;      // seconds of processor time and of wall time
  int64_t memoryLimitMb = 1024;  // address space of each check
  std::string stimulusName;
  std::string stimulusText;
  std::string tableName;
  std::string tableText;
  TimingCheckSettings timing;  // for circuits with a cell map beside them
};

// Checks one circuit file against the stimulus and table of `settings`,
// with every message in the result instead of on a stream: a file that is a
// directory, no regular file, empty or not text is an error of its own.
CircuitResult gradeCircuitFile(const std::string& circuitFile, const GradingSettings& settings);

// Checks every circuit in a child process of its own, `settings.jobs` at a
// time, each under the limits of `settings`; calls `done(index, result)` in
// the order of `circuits` as soon as every earlier one is done.
void gradeCircuits(const std::vector<std::string>& circuits, const GradingSettings& settings,
                   void (*done)(size_t index, const CircuitResult& result, void* context),
                   void* context);

// The first line of a reader's or the engine's messages, without its
// "Error:  " or "Warning:  " lead; empty for none.
std::string firstMessage(std::string_view messages);

// The result written into bytes and read back, to pass it between
// processes. decodeResult returns false for bytes that encodeResult did not
// write.
std::string encodeResult(const CircuitResult& result);
bool decodeResult(std::string_view bytes, CircuitResult& result);

#endif  // GATESIM_COURSE_GRADING_H
