// gatesim-check: simulates a test case as gatesim does and compares the
// values of its wires with a table of expected values.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/history.h"
#include "engine/simulator.h"
#include "netlist/text.h"
#include "programs/case_files.h"
#include "programs/command_line.h"
#include "programs/companion.h"
#include "programs/run_limits.h"
#include "reading/expected_table.h"

namespace {

constexpr std::string_view kProgram = "gatesim-check";

// The status for bad input, a usage error and anything else that kept the
// checks from being made.
constexpr int kNotChecked = 2;

constexpr const char* kHelp =
    "Usage: gatesim-check [OPTION]... BASE EXPECTED\n"
    "  or:  gatesim-check [OPTION]... --circuit FILE --stimulus FILE EXPECTED\n"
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
    "  -m, --mode N          0: standard simulation (default); any other value: the\n"
    "                        wire value is set early, as gatesim -m1\n"
    "      --until T         simulate time units 0 to T instead of 0 to 60 (T at\n"
    "                        most MAX_UNTIL)\n"
    "RUN_LIMITS\n"
    "      --circuit FILE    read the circuit from FILE instead of BASE.txt\n"
    "      --stimulus FILE   read the stimulus from FILE instead of BASE_v.txt; with\n"
    "                        both options BASE may be left out\n"
    "      --strict          fail when the circuit or stimulus reader gives a\n"
    "                        warning (an unrecognised keyword, an unknown input name,\n"
    "                        a skipped record, ...)\n"
    "  -q, --quiet           print only the last line\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Exit status: 0 when every check passed; 1 when a check failed or the run\n"
    "stopped at a time unit that did not settle or at a bound above (the message\n"
    "says where); 2 when a file cannot be read or is malformed, for a warning under\n"
    "--strict and for a usage error.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1},     {0, "until", 1},   {0, "circuit", 1}, {0, "stimulus", 1},
    {0, "strict", 0},     {'q', "quiet", 0}, {'h', "help", 0},  {0, "version", 0},
    kMaxEventsRule,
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
};

// Writes the help text, with the greatest --until filled in.
const std::string& helpText() {
  static const std::string text = [] {
    std::string t = kHelp;
    constexpr std::string_view kMark = "MAX_UNTIL";
    t.replace(t.find(kMark), kMark.size(), std::to_string(MAX_UNTIL));
    return insertRunLimitsHelp(t, false, 24);
  }();
  return text;
}

char valueChar(LogicValue value) { return value == LOW ? '0' : value == HIGH ? '1' : 'x'; }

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

// Compares every value of `table` but the don't-cares with `history`, in
// table order, and writes a line for each check that failed to `out` unless
// `quiet`. With `stopTime` not negative the run stopped during that time
// unit, and checks from it on fail. Returns the number that failed;
// `passed` receives the number that passed.
int64_t compare(const ExpectedTable& table, std::string_view tableName, const Netlist& netlist,
                const History& history, int32_t stopTime, bool quiet, int64_t& passed, std::ostream& out) {
  int64_t failed = 0;
  passed = 0;
  std::string line;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const ExpectedRow& row = table.rows[r];
    const bool reached = stopTime < 0 || row.time < stopTime;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const LogicValue expected = table.value(r, c);
      if (expected == DONT_CARE) continue;
      const ExpectedColumn& column = table.columns[c];
      const LogicValue got = reached ? history.valueAt(netlist.indexOf(column.wire), row.time) : UNDEFINED;
      if (reached && got == expected) {
        ++passed;
        continue;
      }
      ++failed;
      if (quiet) continue;
      line.clear();
      appendPrintable(line, tableName);
      line.append(":").append(std::to_string(row.line)).append(": ");
      appendPrintable(line, column.name);
      line.append(" at time ").append(std::to_string(row.time)).append(": expected ");
      line.push_back(valueChar(expected));
      if (reached) {
        line.append(", got ").push_back(valueChar(got));
      } else {
        line.append(", but the run stopped at time ").append(std::to_string(stopTime));
      }
      line.push_back('\n');
      out << line;
    }
  }
  return failed;
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  Settings settings;
  for (const ParsedOption& option : parsed.options) {
    if (answersHelpOrVersion(option, kProgram, helpText())) return 0;
    if (!parseRunLimit(option, settings.limits, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "strict") settings.strict = true;
    if (option.longName == "quiet") settings.quiet = true;
    if (option.values.empty()) continue;
    const std::string& value = option.values.front();
    if (option.longName == "mode" && !parseMode(value, settings.mode, error)) {
      return usageError(kProgram, error, std::cerr);
    }
    if (option.longName == "until" && !parseUntil(value, settings.until, error)) {
      return usageError(kProgram, error, std::cerr);
    }
    if (option.longName == "circuit") settings.circuitFile = value;
    if (option.longName == "stimulus") settings.stimulusFile = value;
  }
  // BASE names the files that the options do not; with both given it may be
  // left out.
  const size_t operandsNeeded =
      settings.circuitFile.empty() || settings.stimulusFile.empty() ? 2 : 1;
  const std::vector<std::string>& operands = parsed.operands;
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

  Netlist netlist;
  Stimulus stimulus;
  if (!readFiles(settings, netlist, stimulus)) return kNotChecked;
  ExpectedTable table;
  if (!readExpectedTableFile(settings.tableFile, netlist, settings.until, table, std::cerr)) {
    return kNotChecked;
  }

  RunMonitor monitor(kProgram, settings.limits, settings.until);
  Simulator simulator(netlist, {settings.mode, settings.until, false, &monitor});
  simulator.schedule(stimulus);
  // Only the wires that the table names are compared: keep no history of
  // the others.
  std::vector<bool> named(netlist.indexCount(), false);
  for (const ExpectedColumn& column : table.columns) named[netlist.indexOf(column.wire)] = true;
  History history(netlist.indexCount());
  history.recordOnly([&](int32_t wire) { return named[static_cast<size_t>(wire)]; });
  const bool complete = simulator.run(history, std::cout, std::cerr);
  // A stopped run handled events of the time unit it stopped in, but that
  // time unit never ended.
  const int32_t stopTime = complete ? -1 : simulator.stopTime();

  int64_t passed = 0;
  const int64_t failed =
      compare(table, settings.tableFile, netlist, history, stopTime, settings.quiet, passed, std::cout);
  std::cout << passed << " passed, " << failed << " failed\n";
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": writing to standard output failed\n";
    return kNotChecked;
  }
  return complete && failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run, kNotChecked); }
