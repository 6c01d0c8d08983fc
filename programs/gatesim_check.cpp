// gatesim-check: simulates a test case as gatesim does and compares the
// values of its wires with a table of expected values.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
#include "cli/output_file.h"
#include "course/equivalence.h"
#include "course/grade_report.h"
#include "course/grading.h"
#include "course/reference_table.h"
#include "course/test_vectors.h"
#include "cli/run_limits.h"
#include "cli/version.h"
#include "reading/expected_table.h"
#include "reading/text_file.h"
#include "reports/activity.h"
#include "reports/trace_report.h"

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
    "  or:  gatesim-check --equiv REFERENCE [OPTION]... CIRCUIT...\n"
    "  or:  gatesim-check --logisim|--digital FILE [--period K] [OPTION]... CIRCUIT...\n"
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
    "where LINE is the row's line; a run that stops adds one line for the checks\n"
    "of the time units it did not finish,\n"
    "    3 checks at time 5 and later not made: the run stopped there\n"
    "A '-' is neither passed nor failed.\n"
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
    "      --format F        text (default), json, junit, tap, gradescope or\n"
    "                        prairielearn (the last two: one submission's\n"
    "                        results.json)\n"
    "      --results-dir DIR gradescope, prairielearn: write each circuit's\n"
    "                        results.json into DIR/NAME/ (NAME: the file name\n"
    "                        without .txt) and the circuits' lines to standard output\n"
    "      --per-check       junit: a test case for each check, not each circuit\n"
    "      --points-per-check P\n"
    "                        gradescope, prairielearn: P points for each passed\n"
    "                        check (default 1), a test for each column\n"
    "      --points N        gradescope, prairielearn: N points for a circuit whose\n"
    "                        checks all passed, 0 otherwise\n"
    "A column of the table that a circuit lacks fails its checks (the circuit's\n"
    "fault, said in one line); the readers' warnings are reported and cost\n"
    "nothing unless --strict; a run that stops is one error with the checks it\n"
    "made before. With SOURCE_DATE_EPOCH set, JUnit's times are 0.\n"
    "The engine's bound on the work of a time unit holds for each check too.\n"
    "JSON: {\"format\":\"gatesim-check\",\"version\":1,\"table\":NAME,\"circuits\":[{\"name\",\n"
    "\"status\" (passed, failed or error),\"passed\",\"failed\",\"reason\" (null or the\n"
    "error),\"not_checked\",\"problems\":[TEXT],\"failures\":[{\"line\",\"wire\",\"time\",\n"
    "\"expected\",\"got\"}],\"warnings\":[{\"file\",\"line\",\"message\"}],\"warnings_left_out\",\n"
    "\"notes\":[TEXT]}],\"summary\":{\"circuits\",\"passed\",\"failed\",\"errors\",\"line\"}}.\n"
    "Names are written with control bytes and bytes outside UTF-8 as \\xHH.\n"
    "\n"
    "Equivalence: --equiv REFERENCE compares each CIRCUIT's settled outputs with\n"
    "those of the circuit file REFERENCE, output by output of the same name, as\n"
    "functions of the inputs (delays do not count): on every input vector when\n"
    "there are at most 24 inputs, otherwise on random vectors (not a proof). Values\n"
    "are three-valued: a wire that nothing drives is x, loops settle from x (a\n"
    "latch holding its state, a ring, gives x), several drivers give x where they\n"
    "disagree. Each differing output is a failure with the first vector on which\n"
    "it differs; the report formats and -j are those of many circuits.\n"
    "      --equiv FILE      the reference circuit\n"
    "      --vectors N       random vectors beyond 24 inputs (default 1048576)\n"
    "      --seed S          the seed of the random vectors (default 1)\n"
    "      --counterexample DIR\n"
    "                        write the first differing vector of each circuit as\n"
    "                        DIR/NAME_v.txt and the reference's outputs for it as\n"
    "                        DIR/NAME.expected, for gatesim-check --circuit\n"
    "\n"
    "Test vectors of other programs: --logisim FILE reads a Logisim-evolution test\n"
    "vector file (a header of pins NAME or NAME[WIDTH] for the bus NAME[WIDTH-1] ..\n"
    "NAME[0], rows of binary, 0x, 0o, 0b or decimal values, x digits and <DC> don't\n"
    "care, <float>, and the columns <set> and <seq> of sequential tests), --digital\n"
    "FILE the combinational part of a Digital test case (a header of signals, rows\n"
    "of 0, 1, X, C, numbers, (expressions), bits(), repeat() and loop()). A column\n"
    "is an input or an output as the circuit declares it. Each test lasts K time\n"
    "units (--period, default 100): the inputs change at its start, the outputs\n"
    "are checked at its end; a failed check names the test's line of FILE.\n"
    "      --logisim FILE    the tests of a Logisim-evolution test vector file\n"
    "      --digital FILE    the tests of a Digital test case\n"
    "      --period K        time units a test lasts (default 100)\n"
    "\n"
    "Reference tables: --record writes the table of BASE's run to standard output\n"
    "(or -o FILE), with a comment line that says how it was made: a row for each\n"
    "time chosen, a column for every named output, in the trace order.\n"
    "      --record          write the table instead of checking one\n"
    "      --at TIMES        rows at these times: a list such as 0,10,20-30\n"
    "      --every K         rows at 0, K, 2K, ... up to the end of the run\n"
    "      --settled         a row at the last time unit before each change of the\n"
    "                        inputs, and at the end, when the circuit has settled\n"
    "                        there: no event pending, the inputs unchanged since an\n"
    "                        earlier time unit (the default)\n"
    "      --columns NAMES   these columns, separated by commas; all: every named\n"
    "                        input and output (an input's checks are free points)\n"
    "  -o, --output FILE     write the table to FILE\n"
    "\n"
    "Switching activity: --activity FILE writes the switching activity of BASE's\n"
    "run to FILE ('-' for standard output) instead of checking a table: for every\n"
    "wire the time units at 0, 1 and x (T0, T1, TX), its toggles (TC: lasting\n"
    "changes between 0 and 1) and its glitches (IG: changes that do not last a\n"
    "whole time unit), as SAIF 2.0 for power tools, or as a table with totals and\n"
    "the wires of most activity.\n"
    "      --activity FILE   write the switching activity instead of checking\n"
    "      --format F        with --activity: saif (default), text or json\n"
    "\n"
    "Exit status: 0 when every check passed; 1 when a check failed, a timing\n"
    "violation was found under --timing-errors, or the run stopped at a time unit\n"
    "that did not settle or at a bound above (the message says where), and with\n"
    "many circuits when any circuit failed or had an error;\n"

    "2 when a file cannot be read or is malformed (with many circuits: the table or\n"
    "the stimulus only), for a warning under --strict, for a usage error and for a\n"
    "--record output that is an input file (also through a link), which is never\n"
    "written over.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1},         {0, "until", 1},        {0, "circuit", 1},
    {0, "stimulus", 1},       {0, "strict", 0},       {'q', "quiet", 0},
    {'h', "help", 0},         {0, "version", 0},      {'j', "jobs", 1},
    {0, "time-limit", 1},     {0, "memory-limit", 1}, {0, "format", 1},
    {0, "per-check", 0},      {0, "points-per-check", 1}, {0, "points", 1},
    {0, "record", 0},         {0, "at", 1},           {0, "every", 1},
    {0, "settled", 0},        {0, "columns", 1},      {'o', "output", 1},
    {0, "results-dir", 1},    {0, "equiv", 1},        {0, "vectors", 1},
    {0, "seed", 1},           {0, "counterexample", 1}, {0, "logisim", 1},
    {0, "digital", 1},        {0, "period", 1},       kMaxEventsRule,
    kThreadsRule,             {0, "activity", 1},
    kTimingErrorsRule,        kNoTimingChecksRule,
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
  std::string resultsDir;  // --results-dir: a results.json per submission
  // Equivalence with a reference.
  std::string equivFile;
  EquivalenceSettings equivalence;
  bool vectorsGiven = false;
  std::string counterexampleDir;
  // Test vectors of other programs.
  std::string vectorsFile;
  VectorFormat vectorFormat = VectorFormat::Logisim;
  int32_t period = 100;
  bool periodGiven = false;
  bool untilGiven = false;
  // Reference tables.
  bool record = false;
  RecordSettings recording;
  std::string outputFile = "-";
  // Switching activity.
  std::string activityFile;
  ActivityFormat activityFormat = ActivityFormat::Saif;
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
      false, std::cerr, {}, &cells, settings.timing, settings.circuitFile);
  if (!settings.quiet) {
    std::string line;
    for (const CheckOutcome& check : result.checks) {
      line.clear();
      appendPrintable(line, settings.tableFile);
      line.append(":").append(std::to_string(check.line)).append(": ");
      appendPrintable(line, check.wire);
      line.append(" at time ").append(std::to_string(check.time)).append(": expected ");
      line.push_back(check.expected);
      line.append(", got ").push_back(check.got);
      line.push_back('\n');
      std::cout << line;
    }
    if (result.notReached > 0) {
      std::cout << result.notReached << (result.notReached == 1 ? " check" : " checks")
                << " at time " << result.stopTime << " and later not made: the run stopped there\n";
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
  // --counterexample: the folder, and a file name for each circuit.
  std::string counterexampleDir;
  std::vector<std::string> names;
  bool writeFailed = false;
};

// Writes a circuit's counterexample as DIR/NAME_v.txt and DIR/NAME.expected.
void writeCounterexample(GradingRun& run, size_t index, const CircuitResult& result) {
  const std::string base = run.counterexampleDir + "/" + run.names[index];
  const std::string& circuit = (*run.circuits)[index];
  // The comment says how to run it: the row's time may need --until.
  const std::string& rows = result.counterexampleTable;
  const size_t row = rows.find('\n') + 1;
  const std::string time = rows.substr(row, rows.find(' ', row) - row);
  std::string table = "# the reference's outputs for the first input vector on which " +
                      printableString(circuit) + " differs; check it with\n#   gatesim-check ";
  if (time.size() > 2 || (time.size() == 2 && time > "60")) table += "--until " + time + " ";
  table += "--circuit " + printableString(circuit) + " --stimulus " + printableString(base) +
           "_v.txt " + printableString(base) + ".expected\n" + rows;
  const std::pair<std::string, const std::string*> files[] = {
      {base + "_v.txt", &result.counterexample}, {base + ".expected", &table}};
  for (const auto& [path, text] : files) {
    std::string error;
    OutputFile file;
    if (!file.open(path, error) || !(file.stream() << *text, file.commit(error))) {
      std::cerr << kProgram << ": " << error << "\n";
      run.writeFailed = true;
      return;
    }
  }
}

void reportCircuit(size_t index, const CircuitResult& result, void* context) {
  auto& run = *static_cast<GradingRun*>(context);
  if (!run.counterexampleDir.empty() && !result.counterexample.empty()) {
    writeCounterexample(run, index, result);
  }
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
  // The report's settings, checked before anything is read.
  settings.report.fixedTimes = std::getenv("SOURCE_DATE_EPOCH") != nullptr;
  const bool oneSubmissionFormat = settings.report.format == ReportFormat::Gradescope ||
                                   settings.report.format == ReportFormat::PrairieLearn;
  const std::string formatName =
      settings.report.format == ReportFormat::Gradescope ? "gradescope" : "prairielearn";
  std::vector<std::string> folders;
  if (!settings.resultsDir.empty()) {
    std::string error;
    if (!oneSubmissionFormat) {
      return usageError(kProgram, "--results-dir needs --format gradescope or prairielearn",
                        std::cerr);
    }
    if (!resultFolders(circuits, folders, error)) return usageError(kProgram, error, std::cerr);
  } else if (oneSubmissionFormat && circuits.size() > 1) {
    // The autograders' formats are the results of one submission.
    return usageError(kProgram,
                      "--format " + formatName +
                          " writes the results of one submission: with several circuits, give "
                          "--results-dir DIR for a DIR/NAME/results.json each",
                      std::cerr);
  }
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
  EquivalenceReference reference;
  bool sharedOk = false;
  TestVectors vectors;
  if (!settings.vectorsFile.empty()) {
    std::string text;
    std::string error;
    sharedOk = readTextFile(settings.vectorsFile, text, messages) &&
               parseTestVectors(text, settings.vectorsFile, settings.vectorFormat, vectors, error);
    if (!error.empty()) messages << "Error:  " << error << "\n";
    grading.vectors = &vectors;
    grading.period = settings.period;
    settings.report.tableName = settings.vectorsFile;
    settings.report.checksInTable = vectorChecks(vectors);
  } else if (!settings.equivFile.empty()) {
    std::string error;
    sharedOk = readEquivalenceReference(settings.equivFile, reference, error);
    if (!sharedOk) messages << error << "\n";
    // Evaluated once here, the reference's outputs are the children's.
    if (sharedOk) cacheReference(reference, settings.equivalence);
    grading.reference = &reference;
    grading.equivalence = &settings.equivalence;
    settings.report.tableName = settings.equivFile;
    settings.report.checksInTable = static_cast<int64_t>(reference.outputs.size());
  } else {
    sharedOk = readTextFile(settings.stimulusFile, grading.stimulusText, messages) &&
               readTextFile(settings.tableFile, grading.tableText, messages) &&
               parseExpectedTableLayout(grading.tableText, settings.tableFile, settings.until,
                                        layout, messages);
    settings.report.tableName = settings.tableFile;
    for (const int8_t value : layout.values) settings.report.checksInTable += value != DONT_CARE;
  }
  std::cerr << messages.view();

  std::unique_ptr<GradeReport> report;
  ResultsDirReport* resultsDir = nullptr;
  if (!settings.resultsDir.empty()) {
    auto dirReport = std::make_unique<ResultsDirReport>(settings.report, settings.resultsDir,
                                                        std::move(folders), std::cout);
    resultsDir = dirReport.get();
    report = std::move(dirReport);
  } else {
    report = makeGradeReport(settings.report, std::cout);
  }
  GradingRun run{report.get(), &circuits, {}, settings.counterexampleDir, {}, false};
  if (!run.counterexampleDir.empty()) {
    std::string error;
    if (!resultFolders(circuits, run.names, error)) {
      return usageError(kProgram, "--counterexample" + error.substr(error.find(':')), std::cerr);
    }
    if (mkdir(run.counterexampleDir.c_str(), 0777) != 0 && errno != EEXIST) {
      std::cerr << kProgram << ": cannot make the folder " << printable(run.counterexampleDir)
                << ": " << std::strerror(errno) << "\n";
      return kNotChecked;
    }
  }
  report->begin(circuits.size());
  if (sharedOk) {
    gradeCircuits(circuits, grading, reportCircuit, &run);
  } else {
    CircuitResult unchecked;
    unchecked.reason = "not checked: " + firstMessage(messages.view());
    for (size_t i = 0; i < circuits.size(); ++i) reportCircuit(i, unchecked, &run);
  }
  report->end(run.summary);
  if ((resultsDir != nullptr && resultsDir->failed()) || run.writeFailed) {
    finishOutput();
    return kNotChecked;
  }
  if (!sharedOk) {
    finishOutput();
    return kNotChecked;
  }
  if (const int status = finishOutput(); status != 0) return status;
  return run.summary.passed == run.summary.circuits ? 0 : 1;
}

// --activity: the switching activity of one circuit's run, as SAIF or a
// table.
int writeRunActivity(const Settings& settings) {
  Netlist netlist;
  Stimulus stimulus;
  if (!readFiles(settings, netlist, stimulus)) return kNotChecked;
  std::string error;
  const RunFiles files({settings.circuitFile, settings.stimulusFile}, {settings.activityFile});
  if (!runFilesApart(kProgram, files)) return kNotChecked;
  RunMonitor monitor(kProgram, settings.limits, settings.until);
  Simulator simulator(netlist, {settings.mode, settings.until, false, &monitor,
                                settings.limits.threads.threads, settings.limits.threads.waveFrom});
  simulator.schedule(stimulus);
  ActivityCounter activity(netlist, nullptr, 0, settings.limits.threads.threads);
  const bool complete = simulator.run(activity, std::cout, std::cerr);
  activity.finish(reportEndTime(simulator.currentTime(), settings.until));
  std::string design = netlist.name();
  if (design.empty()) {
    design = fileNameOf(settings.circuitFile);
    if (design.ends_with(".txt")) design.resize(design.size() - 4);
  }
  OutputFile output;
  if (!output.open(settings.activityFile, error)) {
    failWith(kProgram, error);
    return kNotChecked;
  }
  writeActivity(output.stream(), netlist, activity,
                {design, currentDate(), std::string(kProgram), GATESIM_VERSION},
                settings.activityFormat);
  if (!output.commit(error)) {
    failWith(kProgram, error);
    return kNotChecked;
  }
  return complete ? 0 : 1;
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
  if (name == "until") {
    settings.untilGiven = true;
    return parseUntil(value, settings.until, error);
  }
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
  if (name == "equiv") {
    settings.grading = true;
    settings.equivFile = value;
  }
  if (name == "vectors") {
    if (!parsePositive(name, value, int64_t{1} << 40, number, error)) return false;
    settings.equivalence.vectors = number;
    settings.vectorsGiven = true;
  }
  if (name == "seed") {
    if (!parseNumber(value, 0, INT64_MAX, number)) {
      error = "--seed needs a whole number from 0 up, not '" + value + "'";
      return false;
    }
    settings.equivalence.seed = static_cast<uint64_t>(number);
    settings.vectorsGiven = true;
  }
  if (name == "counterexample") settings.counterexampleDir = value;
  if (name == "logisim" || name == "digital") {
    if (!settings.vectorsFile.empty()) {
      error = "--logisim and --digital name one file of test vectors";
      return false;
    }
    settings.grading = true;
    settings.vectorsFile = value;
    settings.vectorFormat = name == "logisim" ? VectorFormat::Logisim : VectorFormat::Digital;
  }
  if (name == "period") {
    if (!parsePositive(name, value, MAX_UNTIL, number, error)) return false;
    settings.period = static_cast<int32_t>(number);
    settings.periodGiven = true;
  }
  if (name == "results-dir") {
    settings.grading = true;
    settings.resultsDir = value;
    if (value.empty()) {
      error = "--results-dir needs a folder";
      return false;
    }
  }
  if (name == "format") {
    settings.grading = true;
    if (!parseReportFormat(value, settings.report.format)) {
      error = "--format needs text, json, junit, tap, gradescope or prairielearn, not '" + value + "'";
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

// For a mode that checks nothing (--record, --activity): the circuit and
// stimulus files from BASE where the options do not name them. False, with
// a message in `error`, for an option of grading or a wrong number of
// operands.
bool takeOneCircuit(Settings& settings, const std::vector<std::string>& operands,
                    std::string_view mode, std::string& error) {
  if (settings.grading) {
    error = std::string(mode) + " checks nothing: it takes no option of grading";
    return false;
  }
  const bool bothFiles = !settings.circuitFile.empty() && !settings.stimulusFile.empty();
  if (operands.size() > 1 || (operands.empty() && !bothFiles)) {
    error = operands.size() > 1 ? "too many operands" : "missing BASE";
    return false;
  }
  const std::string base = operands.empty() ? "" : operands.front();
  if (settings.circuitFile.empty()) settings.circuitFile = base + ".txt";
  if (settings.stimulusFile.empty()) settings.stimulusFile = base + "_v.txt";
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
  // With --activity, --format names the activity's format.
  const bool activity = std::any_of(parsed.options.begin(), parsed.options.end(),
                                    [](const ParsedOption& o) { return o.longName == "activity"; });
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, helpText())) return *status;
    if (activity && (option.longName == "activity" || option.longName == "format")) {
      if (option.longName == "activity") {
        settings.activityFile = option.values.front();
      } else if (!parseActivityFormat(option.values.front(), settings.activityFormat)) {
        return usageError(kProgram,
                          "--format with --activity needs saif, text or json, not '" +
                              printableString(option.values.front()) + "'",
                          std::cerr);
      }
      continue;
    }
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
  if (activity) {
    if (settings.record) settings.grading = true;  // neither is checking
    if (!takeOneCircuit(settings, operands, "--activity", error)) {
      return usageError(kProgram, error, std::cerr);
    }
    return writeRunActivity(settings);
  }
  if (settings.record) {
    if (!takeOneCircuit(settings, operands, "--record", error)) {
      return usageError(kProgram, error, std::cerr);
    }
    const RunFiles files({settings.circuitFile, settings.stimulusFile}, {settings.outputFile});
    if (!runFilesApart(kProgram, files)) return kNotChecked;
    Netlist netlist;
    Stimulus stimulus;
    if (!readFiles(settings, netlist, stimulus)) return kNotChecked;
    settings.recording.mode = settings.mode;
    settings.recording.until = settings.until;
    settings.recording.source = fileNameOf(settings.circuitFile);
    settings.recording.settledEvaluation = settings.limits.threads.settled;
    return recordTable(netlist, stimulus, settings.recording, settings.outputFile, kProgram);
  }
  if (settings.recording.choice != RecordSettings::Choice::Settled || settings.outputFile != "-") {
    return usageError(kProgram, "--at, --every, --settled, --columns and --output need --record",
                      std::cerr);
  }

  if (settings.vectorsFile.empty() && settings.periodGiven) {
    return usageError(kProgram, "--period needs --logisim or --digital", std::cerr);
  }
  if (!settings.vectorsFile.empty()) {
    if (!settings.circuitFile.empty() || !settings.stimulusFile.empty() || !settings.equivFile.empty() ||
        settings.untilGiven) {
      return usageError(kProgram,
                        "--logisim and --digital make the stimulus and the table: they take no "
                        "--circuit, --stimulus, --equiv or --until",
                        std::cerr);
    }
    if (operands.empty()) return usageError(kProgram, "missing CIRCUIT", std::cerr);
    return checkMany(settings, operands);
  }
  if (settings.equivFile.empty() && (settings.vectorsGiven || !settings.counterexampleDir.empty())) {
    return usageError(kProgram, "--vectors, --seed and --counterexample need --equiv", std::cerr);
  }
  if (!settings.equivFile.empty()) {
    if (!settings.circuitFile.empty() || !settings.stimulusFile.empty()) {
      return usageError(kProgram, "--equiv compares functions: it takes no --circuit or --stimulus",
                        std::cerr);
    }
    if (operands.empty()) return usageError(kProgram, "missing CIRCUIT", std::cerr);
    return checkMany(settings, operands);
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
