#ifndef GATESIM_COURSE_GRADING_H
#define GATESIM_COURSE_GRADING_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "cli/run_limits.h"
#include "reading/circuit_reader.h"
#include "cli/timing_run.h"
#include "reading/expected_table.h"
#include "reading/stimulus_reader.h"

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

// A reader's warning about a submission (an unknown keyword, a record for a
// name the circuit lacks, ...): reported, but it costs no points.
struct ReaderWarning {
  std::string file;
  int64_t line = 0;
  std::string text;
};

// The checks of one column of the table.
struct ColumnTally {
  std::string name;  // as the header writes it
  int64_t passed = 0;
  int64_t failed = 0;
  int64_t notReached = 0;
  // Why every check of the column failed (the circuit has no such output),
  // in one line; empty otherwise.
  std::string problem;
};

// What became of one circuit.
struct CircuitResult {
  CircuitStatus status = CircuitStatus::Error;
  int64_t passed = 0;
  int64_t failed = 0;
  // The checks at time units that a stopped run never finished: neither
  // passed nor failed.
  int64_t notReached = 0;
  // Why the circuit has the status Error (a read error, a stopped run, a
  // limit), in one line; empty otherwise.
  std::string reason;
  // The time unit in which the run stopped; -1 for a complete run.
  int32_t stopTime = -1;
  // The checks in table order: every one, or only those that failed (see
  // compareWithTable); never those of a column with a problem, nor those a
  // stopped run did not reach.
  std::vector<CheckOutcome> checks;
  // Failures that are no single check, a line each: a column of the table
  // that the circuit lacks (its checks are counted in `failed`), an output
  // that differs from the reference's.
  std::vector<std::string> problems;
  std::vector<ColumnTally> columns;  // in header order; empty for an error before the run
  std::vector<ReaderWarning> warnings;
  int64_t warningsLeftOut = 0;  // beyond the first kMaxWarnings
  // Lines that say how the result was reached ("not a proof: ...").
  std::vector<std::string> notes;
  double seconds = -1;  // the check's wall time; -1 when not measured
  // --equiv: the first vector on which the circuit differs from the
  // reference, as a stimulus file and a table of the reference's outputs;
  // empty when it does not differ.
  std::string counterexample;
  std::string counterexampleTable;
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

// The reader warnings kept for one circuit; the rest are counted.
constexpr size_t kMaxWarnings = 20;

// Simulates `netlist` with `stimulus` up to `until` in `mode` and compares
// the values at the end of each row's time unit with `table`, keeping only
// those values. Fills in passed, failed, the status (Failed when a check
// failed, Error when the run stopped, with the engine's message as the
// reason; the checks of the time units it did not finish are counted in
// notReached) and the checks (every one with `allChecks`, else the failed
// ones). A column whose wire is -1 is one the circuit lacks: its checks all
// fail, and `columnProblems[c]` (one line) says why, as one of the result's
// problems. The engine's message also goes to `err`.
// `limits` bound the whole run (--max-events), with a progress line on
// standard error when `progress`. With the cells of a cell map, the run's
// timing is checked as `timing` says: the violations are kept in the result
// (and written to `err` as writeTimingViolations does, under the name
// `circuitFile`), and under --timing-errors make a Passed circuit Failed.
CircuitResult compareWithTable(const Netlist& netlist, const Stimulus& stimulus,
                               const ExpectedTable& table, int32_t mode, int32_t until,
                               const RunLimits& limits, bool progress, bool allChecks,
                               std::ostream& err,
                               const std::vector<std::string>& columnProblems = {},
                               const CellMap* cells = nullptr,
                               const TimingCheckSettings& timing = {},
                               std::string_view circuitFile = {});

// Why the table's column `name` names no wire of the circuit, as a line
// about the submission `circuitName`: "alice.txt has no output LT; the
// table expects it", with "(it has lt: names are case-sensitive)" where a
// name differs only in case. `isInput`: the stimulus drives such a name.
std::string missingColumnText(std::string_view name, const Netlist& netlist,
                              std::string_view circuitName, bool isInput);

// The reader warnings of one circuit: its unknown keywords, the stimulus's
// unknown keywords and records for names it lacks (one warning a name), and
// the "Warning:  FILE:LINE: ..." lines of `messages`; at most kMaxWarnings,
// the rest counted in `leftOut`.
std::vector<ReaderWarning> readerWarnings(std::string_view circuitFile,
                                          std::span<const CircuitStatement> statements,
                                          std::string_view stimulusFile,
                                          std::span<const StimulusItem> items,
                                          std::string_view messages, int64_t& leftOut);

// True when `text` looks like Verilog (a module ... endmodule) rather than a
// circuit description.
bool looksLikeVerilog(std::string_view text);

struct EquivalenceReference;
struct EquivalenceSettings;
struct TestVectors;

// What the checks of many circuits share.
struct GradingSettings {
  // --equiv: compare each circuit's function with this reference instead
  // of checking a table (both owned by the caller).
  const EquivalenceReference* reference = nullptr;
  const EquivalenceSettings* equivalence = nullptr;
  // --logisim, --digital: test vectors instead of a table and a stimulus,
  // each test `period` time units long.
  const TestVectors* vectors = nullptr;
  int32_t period = 100;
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

// Runs the test vectors on one circuit (see planVectorRuns), each run a
// fresh simulation, and adds up what they give: one result whose checks
// point at the lines of the vector file.
CircuitResult checkVectors(const Netlist& netlist, const TestVectors& vectors,
                           std::string_view circuitName, const GradingSettings& settings);

// Checks every circuit in a child process of its own, `settings.jobs` at a
// time, each under the limits of `settings`; calls `done(index, result)` in
// the order of `circuits` as soon as every earlier one is done.
void gradeCircuits(const std::vector<std::string>& circuits, const GradingSettings& settings,
                   void (*done)(size_t index, const CircuitResult& result, void* context),
                   void* context);

// Reads a circuit file that a submission names, refusing what is no text:
// the file is opened without waiting (a FIFO would block) and its type
// checked first. Returns an empty string, or what is wrong with the file
// ("is a directory, not a circuit file", "is not a text file ...").
std::string readSubmission(const std::string& path, std::string& text);

// The first line of a reader's or the engine's messages, without its
// "Error:  " or "Warning:  " lead; empty for none.
std::string firstMessage(std::string_view messages);

// The result written into bytes and read back, to pass it between
// processes. decodeResult returns false for bytes that encodeResult did not
// write.
std::string encodeResult(const CircuitResult& result);
bool decodeResult(std::string_view bytes, CircuitResult& result);

#endif  // GATESIM_COURSE_GRADING_H
