// gatesim-check: simulates a test case as gatesim does and compares the
// values of its wires with a table of expected values.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/text.h"
#include "cli/case_files.h"
#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "course/grade_report.h"
#include "course/grading.h"
#include "course/reference_table.h"
#include "cli/run_limits.h"
#include "reading/expected_table.h"
#include "reading/text_file.h"

namespace {

constexpr std::string_view kProgram = "gatesim-check";

// The status for bad input, a usage error and anything else that kept the
// checks from being made.
constexpr int kNotChecked = 2;

constexpr const char* kHelp =
    "Usage: gatesim-check [OPTION]... BASE EXPECTED\n"
    "  or:  gatesim-check [OPTION]... --circuit FILE --stimulus FILE EXPECTED\n"
    "  or:  gatesim-check [OPTION]... --stimulus FILE EXPECTED CIRCUIT...\n"
    "  or:  gatesim-check --record [--at TIMES|--every K|--settled] [OPTION]... BASE\n"
    "Simulate the circuit BASE.txt with the stimulus BASE_v.txt as gatesim -fBASE\n"
    "does and compare the values of its wires with the table of expected values in\n"
    "the file EXPECTED. Print a line for each check that failed, in table order,\n"
    "then a last line \"N passed, M failed\".\n"
    "\n"
    "The table: '#' starts a comment that runs to the end of its line, and blank\n"
    "lines are skipped. The first other line is the header: the word \"time\", then\n"
    "the columns, each a named input or output of the circuit or wire:N for the\n"
    "wire numbered N. Each line after it is a row: a time unit (0 to the end of the\n"
    "run), then one value per column: 0 low, 1 high, x or X undefined, - don't\n"
    "care; items are separated by white space. A value is compared with the value\n"
    "the wire holds at the end of that time unit. Rows may come in any order.\n"
    "\n"
    "    # half adder: sum and carry\n"
    "    time     S  C\n"
    "    0        x  x\n"
    "    12       1  0\n"
    "    22       0  1\n"
    "    30       -  1\n"
    "\n"
    "A failed check is reported as\n"
    "    EXPECTED:LINE: S at time 12: expected 1, got 0\n"
    "or, at a time that a stopped run did not finish, as\n"
    "    EXPECTED:LINE: S at time 12: expected 1, but the run stopped at time 5\n"
    "where LINE is the row's line. A '-' is neither passed nor failed.\n"
    "\n"
    "With a cell map beside the circuit (BASE.cells for BASE.txt, written by\n"
    "gatesim-import), the run's flip-flops and latches are checked for setup,\n"
    "hold, recovery, removal, pulse width and a Q still x after power-on; each\n"
    "violation is a line \"FILE: timing violation: ...\" on standard error (at\n"
    "most 20, then a count) and, with many circuits, in the circuit's report.\n"
    "\n"
    "  -m, --mode N          0: standard simulation (default); any other value: the\n"
    "                        wire value is set early, as gatesim -m1\n"
    "      --until T         simulate time units 0 to T instead of 0 to 60 (T at\n"
    "                        most MAX_UNTIL)\n"
    "RUN_LIMITS\n"
    "TIMING_CHECKS\n"
    "      --circuit FILE    read the circuit from FILE instead of BASE.txt\n"
    "      --stimulus FILE   read the stimulus from FILE instead of BASE_v.txt; with\n"
    "                        both options BASE may be left out\n"
    "      --strict          fail when the circuit or stimulus reader gives a\n"
    "                        warning (an unrecognised keyword, an unknown input name,\n"
    "                        a skipped record, ...)\n"
    "  -q, --quiet           print only the last line (with many circuits: only the\n"
    "                        circuits' lines and the last line)\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Many circuits (a class's submissions) against one stimulus and one table:\n"
    "  gatesim-check --stimulus FILE EXPECTED CIRCUIT... checks each CIRCUIT file in\n"
    "a process of its own and prints one line for each, in command-line order,\n"
    "    CIRCUIT: N passed, M failed        or    CIRCUIT: error: REASON\n"
    "(a read error, a stopped run, a limit), the failed checks under it, and a last\n"
    "line \"C circuits: P passed, F failed, E errors\". With exactly two operands\n"
    "the first is BASE when BASE.txt exists. Any of the options below also checks\n"
    "the circuit of the first two forms this way.\n"
    "  -j, --jobs N          check N circuits at a time (default: the processors)\n"
    "      --time-limit S    stop a circuit's check after S seconds of processor or\n"
    "                        wall time (default 10); it counts as an error\n"
    "      --memory-limit MB the address space of a circuit's check (default 1024)\n"
    "      --format F        text (default), json, junit, tap or gradescope\n"
    "      --per-check       junit: a test case for each check, not each circuit\n"
    "      --points-per-check P\n"
    "                        gradescope: P points for each passed check (default 1)\n"
    "      --points N        gradescope: N points for a circuit whose checks all\n"
    "                        passed, 0 otherwise\n"
    "The engine's bound on the work of a time unit holds for each check too.\n"
    "JSON: {\"format\":\"gatesim-check\",\"version\":1,\"table\":NAME,\"circuits\":[{\"name\",\n"
    "\"status\" (passed, failed or error),\"passed\",\"failed\",\"reason\" (null or the\n"
    "error),\"failures\":[{\"line\",\"wire\",\"time\",\"expected\",\"got\" (null when the run\n"
    "stopped before)}]}],\"summary\":{\"circuits\",\"passed\",\"failed\",\"errors\",\"line\"}}.\n"
    "Names are written with control bytes and bytes outside UTF-8 as \\xHH.\n"
    "\n"
    "Reference tables: --record writes the table of BASE's run to standard output\n"
    "(or -o FILE), with a comment line that says how it was made: a row for each\n"
    "time chosen, a column for every named input and output, in the trace order.\n"
    "      --record          write the table instead of checking one\n"
    "      --at TIMES        rows at these times: a list such as 0,10,20-30\n"
    "      --every K         rows at 0, K, 2K, ... up to the end of the run\n"
    "      --settled         a row at the last time unit before each change of the\n"
    "                        inputs, and at the end, when the circuit has settled\n"
    "                        there: no event pending, the inputs unchanged since an\n"
    "                        earlier time unit (the default)\n"
    "      --columns NAMES   these columns, separated by commas\n"
    "  -o, --output FILE     write the table to FILE\n"
    "\n"
    "Exit status: 0 when every check passed; 1 when a check failed, a timing\n"
    "violation was found under --timing-errors, or the run stopped at a time unit\n"
    "that did not settle or at a bound above (the message says where), and with\n"
    "many circuits when any circuit failed or had an error;\n"
    "2 when a file cannot be read or is malformed (with many circuits: the table or\n"
    "the stimulus only), for a warning under --strict and for a usage error.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1},         {0, "until", 1},        {0, "circuit", 1},
    {0, "stimulus", 1},       {0, "strict", 0},       {'q', "quiet", 0},
    {'h', "help", 0},         {0, "version", 0},      {'j', "jobs", 1},
    {0, "time-limit", 1},     {0, "memory-limit", 1}, {0, "format", 1},
    {0, "per-check", 0},      {0, "points-per-check", 1}, {0, "points", 1},
    {0, "record", 0},         {0, "at", 1},           {0, "every", 1},
    {0, "settled", 0},        {0, "columns", 1},      {'o', "output", 1},
    kMaxEventsRule,           kThreadsRule,           kTimingErrorsRule,
    kNoTimingChecksRule,
};

struct Settings {
  int32_t mode = MODE_LATE;
  int32_t until = MAX_TIME;
  std::string circuitFile;
  std::string stimulusFile;
  std::string tableFile;
  bool strict = false;
  bool quiet = false;
  RunLimits limits;
  // Many circuits.
  bool grading = false;  // an option of many circuits was given
  int jobs = 0;          // 0: the processors
  double timeLimit = 10;
  int64_t memoryLimitMb = 1024;
  ReportSettings report;
  TimingCheckSettings timing;
  // Reference tables.
  bool record = false;
  RecordSettings recording;
  std::string outputFile = "-";
};

// Writes the help text, with the greatest --until filled in.
const std::string& helpText() {
  static const std::string text = [] {
    std::string t = kHelp;
    constexpr std::string_view kMark = "MAX_UNTIL";
    t.replace(t.find(kMark), kMark.size(), std::to_string(MAX_UNTIL));
    return insertTimingHelp(insertRunLimitsHelp(t, 0, 24), 24);
  }();
  return text;
}

// Reads the circuit and the stimulus; with `strict`, a reader message of
// any kind is a failure too. The messages go to standard error.
bool readFiles(const Settings& settings, Netlist& netlist, Stimulus& stimulus) {
  if (!settings.strict) {
    return readCase(settings.circuitFile, settings.stimulusFile, netlist, stimulus, std::cerr);
  }
  std::ostringstream messages;
  const bool ok =
      readCase(settings.circuitFile, settings.stimulusFile, netlist, stimulus, messages);
  std::cerr << messages.view();
  if (ok && !messages.view().empty()) {
    std::cerr << kProgram << ": --strict: the circuit or stimulus reader gave a warning; "
              << "nothing was checked.\n";
    return false;
  }
  return ok;
}

int finishOutput() {
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": writing to standard output failed\n";
    return kNotChecked;
  }
  return 0;
}

// One circuit, reported as a failed check per line and the counts.
int checkOne(const Settings& settings) {
  Netlist netlist;
  Stimulus stimulus;
  if (!readFiles(settings, netlist, stimulus)) return kNotChecked;
  CellMap cells;
  loadCellMap(settings.circuitFile, netlist, cells, std::cerr);
  ExpectedTable table;
  if (!readExpectedTableFile(settings.tableFile, netlist, settings.until, table, std::cerr)) {
    return kNotChecked;
  }
  const CircuitResult result = compareWithTable(
      netlist, stimulus, table, settings.mode, settings.until, settings.limits, progressWanted(),
      false, std::cerr, &cells, settings.timing, settings.circuitFile);
  if (!settings.quiet) {
    // A check of a time unit that the stopped run did not finish.
    const std::string stopped =
        ", but the run stopped at time " + std::to_string(result.stopTime);
    std::string line;
    for (const CheckOutcome& check : result.checks) {
      line.clear();
      appendPrintable(line, settings.tableFile);
      line.append(":").append(std::to_string(check.line)).append(": ");
      appendPrintable(line, check.wire);
      line.append(" at time ").append(std::to_string(check.time)).append(": expected ");
      line.push_back(check.expected);
      if (check.got != 0) {
        line.append(", got ").push_back(check.got);
      } else {
        line.append(stopped);
      }
      line.push_back('\n');
      std::cout << line;
    }
  }
  std::cout << result.passed << " passed, " << result.failed << " failed\n";
  if (const int status = finishOutput(); status != 0) return status;
  return result.status == CircuitStatus::Passed ? 0 : 1;
}

struct GradingRun {
  GradeReport* report;
  const std::vector<std::string>* circuits;
  ReportSummary summary;
};

void reportCircuit(size_t index, const CircuitResult& result, void* context) {
  auto& run = *static_cast<GradingRun*>(context);
  run.report->circuit(index, (*run.circuits)[index], result);
  ++run.summary.circuits;
  switch (result.status) {
    case CircuitStatus::Passed: ++run.summary.passed; break;
    case CircuitStatus::Failed: ++run.summary.failed; break;
    case CircuitStatus::Error: ++run.summary.errors; break;
  }
}

// Many circuits, each in a process of its own, reported in one format.
int checkMany(Settings& settings, const std::vector<std::string>& circuits) {
  GradingSettings grading;
  grading.mode = settings.mode;
  grading.until = settings.until;
  grading.limits = settings.limits;
  // The circuits are checked side by side, a process each: one thread each
  // unless --threads says otherwise.
  if (!settings.limits.threadsGiven) grading.limits.threads.threads = 1;
  grading.strict = settings.strict;
  grading.allChecks = settings.report.perCheck;
  grading.jobs = settings.jobs > 0 ? settings.jobs
                                   : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  grading.timeLimit = settings.timeLimit;
  grading.memoryLimitMb = settings.memoryLimitMb;
  grading.stimulusName = settings.stimulusFile;
  grading.tableName = settings.tableFile;
  grading.timing = settings.timing;
  // The shared files are read once, before any circuit: a fault in them is
  // no circuit's fault. The report is still written, every circuit with the
  // fault as its error, so that it ends with its last line.
  std::ostringstream messages;
  ExpectedTable layout;
  const bool sharedOk =
      readTextFile(settings.stimulusFile, grading.stimulusText, messages) &&
      readTextFile(settings.tableFile, grading.tableText, messages) &&
      parseExpectedTableLayout(grading.tableText, settings.tableFile, settings.until, layout,
                               messages);
  std::cerr << messages.view();
  settings.report.tableName = settings.tableFile;
  for (const int8_t value : layout.values) settings.report.checksInTable += value != DONT_CARE;

  const std::unique_ptr<GradeReport> report = makeGradeReport(settings.report, std::cout);
  GradingRun run{report.get(), &circuits, {}};
  report->begin(circuits.size());
  if (sharedOk) {
    gradeCircuits(circuits, grading, reportCircuit, &run);
  } else {
    CircuitResult unchecked;
    unchecked.reason = "not checked: " + firstMessage(messages.view());
    for (size_t i = 0; i < circuits.size(); ++i) reportCircuit(i, unchecked, &run);
  }
  report->end(run.summary);
  if (!sharedOk) {
    finishOutput();
    return kNotChecked;
  }
  if (const int status = finishOutput(); status != 0) return status;
  return run.summary.passed == run.summary.circuits ? 0 : 1;
}

bool parsePositive(std::string_view option, std::string_view text, int64_t high, int64_t& value,
                   std::string& error) {
  if (parseNumber(text, 1, high, value)) return true;
  error = "--" + std::string(option) + " needs a whole number from 1 to " + std::to_string(high) +
          ", not '" + std::string(text) + "'";
  return false;
}

bool parseAmount(std::string_view option, std::string_view text, double& value,
                 std::string& error) {
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || *end != 0 || !(value >= 0) || value > 1e9) {
    error = "--" + std::string(option) + " needs a number from 0 to 1e9, not '" + copy + "'";
    return false;
  }
  return true;
}

// Reads one option with a value into `settings`; false with `error`.
bool takeOption(std::string_view name, const std::string& value, Settings& settings,
                std::string& error) {
  int64_t number = 0;
  if (name == "mode") return parseMode(value, settings.mode, error);
  if (name == "until") return parseUntil(value, settings.until, error);
  if (name == "circuit") settings.circuitFile = value;
  if (name == "stimulus") settings.stimulusFile = value;
  if (name == "output") settings.outputFile = value;
  if (name == "jobs") {
    settings.grading = true;
    if (!parsePositive(name, value, 4096, number, error)) return false;
    settings.jobs = static_cast<int>(number);
  }
  if (name == "time-limit") {
    settings.grading = true;
    if (!parseAmount(name, value, settings.timeLimit, error)) return false;
    if (settings.timeLimit <= 0) {
      error = "--time-limit needs a number of seconds above 0, not '" + value + "'";
      return false;
    }
  }
  if (name == "memory-limit") {
    settings.grading = true;
    if (!parsePositive(name, value, int64_t{1} << 30, number, error)) return false;
    settings.memoryLimitMb = number;
  }
  if (name == "format") {
    settings.grading = true;
    if (!parseReportFormat(value, settings.report.format)) {
      error = "--format needs text, json, junit, tap or gradescope, not '" + value + "'";
      return false;
    }
  }
  if (name == "points-per-check") {
    settings.grading = true;
    return parseAmount(name, value, settings.report.pointsPerCheck, error);
  }
  if (name == "points") {
    settings.grading = true;
    return parseAmount(name, value, settings.report.pointsPerCircuit, error);
  }
  if (name == "at" || name == "every" || name == "columns") {
    return takeRecordOption(name, value, settings.recording, error);
  }
  return true;
}

bool isFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  Settings settings;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, helpText())) return *status;
    if (!parseRunLimit(option, settings.limits, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "strict") settings.strict = true;
    if (option.longName == "quiet") settings.quiet = settings.report.quiet = true;
    if (option.longName == "per-check") settings.grading = settings.report.perCheck = true;
    if (option.longName == "record") settings.record = true;
    parseTimingOption(option, settings.timing);
    if (option.longName == "settled") settings.recording.choice = RecordSettings::Choice::Settled;
    if (option.values.empty()) continue;
    if (!takeOption(option.longName, option.values.front(), settings, error)) {
      return usageError(kProgram, error, std::cerr);
    }
  }
  const std::vector<std::string>& operands = parsed.operands;
  takeThreadSettings(settings.limits, kProgram);
  if (settings.record) {
    if (settings.grading) {
      return usageError(kProgram, "--record checks nothing: it takes no option of grading",
                        std::cerr);
    }
    const bool bothFiles = !settings.circuitFile.empty() && !settings.stimulusFile.empty();
    if (operands.size() > 1) return usageError(kProgram, "too many operands", std::cerr);
    if (operands.empty() && !bothFiles) return usageError(kProgram, "missing BASE", std::cerr);
    const std::string base = operands.empty() ? "" : operands.front();
    if (settings.circuitFile.empty()) settings.circuitFile = base + ".txt";
    if (settings.stimulusFile.empty()) settings.stimulusFile = base + "_v.txt";
    Netlist netlist;
    Stimulus stimulus;
    if (!readFiles(settings, netlist, stimulus)) return kNotChecked;
    settings.recording.mode = settings.mode;
    settings.recording.until = settings.until;
    settings.recording.source = fileNameOf(settings.circuitFile);
    return recordTable(netlist, stimulus, settings.recording, settings.outputFile, kProgram);
  }
  if (settings.recording.choice != RecordSettings::Choice::Settled || settings.outputFile != "-") {
    return usageError(kProgram, "--at, --every, --settled, --columns and --output need --record",
                      std::cerr);
  }

  // Many circuits: --stimulus without --circuit, and more than two operands
  // or two whose first names no BASE.txt.
  const bool many = !settings.stimulusFile.empty() && settings.circuitFile.empty() &&
                    (operands.size() > 2 || (operands.size() == 2 && !isFile(operands[0] + ".txt")));
  if (many) {
    settings.tableFile = operands.front();
    return checkMany(settings, {operands.begin() + 1, operands.end()});
  }
  // BASE names the files that the options do not; with both given it may be
  // left out.
  const size_t operandsNeeded =
      settings.circuitFile.empty() || settings.stimulusFile.empty() ? 2 : 1;
  if (operands.size() > 2) return usageError(kProgram, "too many operands", std::cerr);
  if (operands.size() < operandsNeeded) {
    return usageError(kProgram, operands.empty() && operandsNeeded == 2 ? "missing BASE and EXPECTED"
                                                                        : "missing EXPECTED",
                      std::cerr);
  }
  const std::string& base = operands.front();
  if (settings.circuitFile.empty()) settings.circuitFile = base + ".txt";
  if (settings.stimulusFile.empty()) settings.stimulusFile = base + "_v.txt";
  settings.tableFile = operands.back();
  if (settings.grading) return checkMany(settings, {settings.circuitFile});
  return checkOne(settings);
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run, kNotChecked); }
