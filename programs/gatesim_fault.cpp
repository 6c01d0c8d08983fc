// gatesim-fault: single stuck-at fault simulation of a gatesim circuit or a
// netlist file, on the circuit's own signals.

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "cli/case_files.h"
#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/netlist_file.h"
#include "cli/output_file.h"
#include "cli/threads.h"
#include "fault/circuit_netlist.h"
#include "fault/fault_circuit.h"
#include "fault/fault_report.h"
#include "fault/fault_simulator.h"
#include "fault/fault_sites.h"
#include "fault/patterns.h"
#include "netlist/text.h"
#include "reading/bench_reader.h"
#include "reading/blif_reader.h"
#include "reading/circuit_reader.h"

namespace {

constexpr std::string_view kProgram = "gatesim-fault";

constexpr const char* kHelp =
    "Usage: gatesim-fault [OPTION]... BASE\n"
    "   or: gatesim-fault [OPTION]... FILE.bench|FILE.blif|DESIGN.v [MORE.v]...\n"
    "Simulate the single stuck-at faults of the circuit BASE.txt, or of a netlist\n"
    "file read as gatesim-import reads it, under test patterns, and report which\n"
    "faults the patterns detect. The faults sit on the circuit's own signals: each\n"
    "stem and each fan-out branch, stuck at 0 and at 1, collapsed by gate-local\n"
    "equivalence (see the manual page). A pattern detects a fault when an output\n"
    "is 0 or 1 in the good circuit and the opposite in the faulty one; where the\n"
    "faulty one is X, the fault is possibly detected. A circuit with flip-flops\n"
    "or latches takes each pattern as one clock cycle; a gatesim circuit's are\n"
    "the cells of its cell map, BASE.cells, as gatesim-import writes it.\n"
    "\n"
    "Faults:\n"
    "      --list               write the fault list, one fault a line, and exit\n"
    "      --uncollapsed        every fault, not one a class of equivalent faults\n"
    "      --faults FILE        the faults of the fault list FILE (as --list writes)\n"
    "\n"
    "Patterns (one of):\n"
    "      --patterns FILE      one pattern a line, the inputs in their order, 0 1 x;\n"
    "                           numbered lines (N: INPUTS [OUTPUTS]) after a '*'\n"
    "                           header too, their responses checked\n"
    "      --random N           N random patterns, from --seed S (default 1)\n"
    "      --stimulus FILE      a gatesim stimulus: each time unit 0 to --until T\n"
    "                           (default 60) one pattern\n"
    "      --init 0|1           start every flip-flop and latch at 0 or 1 (default:\n"
    "                           its BLIF INIT value, else X)\n"
    "\n"
    "Simulation and report:\n"
    "      --no-drop            simulate every fault under every pattern (a fault\n"
    "                           detected is otherwise simulated no further)\n"
    "      --threads N          share the faults among N threads (default: the\n"
    "                           processors, at most 8); the same result on any N\n"
    "  -o, --output FILE        write the report to FILE ('-': standard output)\n"
    "      --format text|json   the report's form (default text)\n"
    "      --per-pattern        the new detections of each pattern too\n"
    "      --undetected FILE    write the faults not detected, as a fault list\n"
    "      --min-coverage P     exit with status 1 when under P percent are detected\n"
    "      --no-time            leave the time out of the report\n"
    "\n"
    "Verilog (FILE ends in .v):\n"
    "      --top NAME           the top module (default: the one Yosys finds)\n"
    "      --yosys PATH         the Yosys program (default: yosys on PATH)\n"
    "\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when the report was written; 1 when the coverage is under\n"
    "--min-coverage; 2 for a usage error, a file that cannot be read or written,\n"
    "a malformed circuit, fault list or pattern file, or responses that the good\n"
    "circuit does not give.\n";

constexpr OptionRule kOptions[] = {
    {0, "list", 0},         {0, "uncollapsed", 0},  {0, "faults", 1},
    {0, "patterns", 1},     {0, "random", 1},       {0, "seed", 1},
    {0, "stimulus", 1},     {0, "until", 1},        {0, "init", 1},
    {0, "no-drop", 0},      kThreadsRule,           {'o', "output", 1},
    {0, "format", 1},       {0, "per-pattern", 0},  {0, "undetected", 1},
    {0, "min-coverage", 1}, {0, "no-time", 0},      {0, "top", 1},
    {0, "yosys", 1},        {'h', "help", 0},       {0, "version", 0},
};

struct Options {
  bool list = false;
  bool uncollapsed = false;
  std::string faults;
  std::string patterns;
  int64_t random = -1;
  uint64_t seed = 1;
  bool seedSet = false;
  std::string stimulus;
  int32_t until = MAX_TIME;
  bool untilSet = false;
  int init = -1;
  bool drop = true;
  ThreadSettings threads;
  std::string output = "-";
  bool json = false;
  bool perPattern = false;
  std::string undetected;
  double minCoverage = -1;
  bool showTime = true;
  std::string top;
  std::string yosys = "yosys";
  bool verilogOptions = false;
  std::vector<std::string> operands;
};

// Reads the command line into `options`; the exit status of a usage error,
// or of --help and --version, when it stops there.
std::optional<int> readOptions(int argc, char** argv, Options& options) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  options.threads = threadsFromEnvironment(kProgram, std::cerr);
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return status;
    if (!parseThreads(option, options.threads, error)) return usageError(kProgram, error, std::cerr);
    const std::string value = option.values.empty() ? std::string() : option.values.front();
    const std::string shown = printableString(value);
    int64_t number = 0;
    const std::string_view name = option.longName;
    if (name == "list") {
      options.list = true;
    } else if (name == "uncollapsed") {
      options.uncollapsed = true;
    } else if (name == "faults") {
      options.faults = value;
    } else if (name == "patterns") {
      options.patterns = value;
    } else if (name == "random") {
      if (!parseNumber(value, 1, INT64_MAX, number)) {
        return usageError(kProgram, "--random needs a number of patterns from 1, not '" + shown + "'",
                          std::cerr);
      }
      options.random = number;
    } else if (name == "seed") {
      if (!parseNumber(value, 0, INT64_MAX, number)) {
        return usageError(kProgram, "--seed needs a whole number from 0, not '" + shown + "'",
                          std::cerr);
      }
      options.seed = static_cast<uint64_t>(number);
      options.seedSet = true;
    } else if (name == "stimulus") {
      options.stimulus = value;
    } else if (name == "until") {
      if (!parseUntil(value, options.until, error)) return usageError(kProgram, error, std::cerr);
      options.untilSet = true;
    } else if (name == "init") {
      if (value != "0" && value != "1") {
        return usageError(kProgram, "--init takes 0 or 1, not '" + shown + "'", std::cerr);
      }
      options.init = value[0] - '0';
    } else if (name == "no-drop") {
      options.drop = false;
    } else if (name == "output") {
      options.output = value;
    } else if (name == "format") {
      if (value != "text" && value != "json") {
        return usageError(kProgram, "--format takes text or json, not '" + shown + "'", std::cerr);
      }
      options.json = value == "json";
    } else if (name == "per-pattern") {
      options.perPattern = true;
    } else if (name == "undetected") {
      options.undetected = value;
    } else if (name == "min-coverage") {
      char* end = nullptr;
      const double percent = std::strtod(value.c_str(), &end);
      if (value.empty() || end != value.c_str() + value.size() || !(percent >= 0 && percent <= 100)) {
        return usageError(kProgram, "--min-coverage needs a percentage from 0 to 100, not '" + shown + "'",
                          std::cerr);
      }
      options.minCoverage = percent;
    } else if (name == "no-time") {
      options.showTime = false;
    } else if (name == "top") {
      options.top = value;
      options.verilogOptions = true;
    } else if (name == "yosys") {
      options.yosys = value;
      options.verilogOptions = true;
    }
  }
  options.operands = parsed.operands;
  if (options.operands.empty()) return usageError(kProgram, "missing BASE or FILE", std::cerr);
  const int sources = !options.patterns.empty() + (options.random >= 0) + !options.stimulus.empty();
  if (sources > 1) {
    return usageError(kProgram, "--patterns, --random and --stimulus exclude each other", std::cerr);
  }
  if (sources == 0 && !options.list) {
    return usageError(kProgram, "no patterns: give --patterns FILE, --random N or --stimulus FILE",
                      std::cerr);
  }
  if (options.seedSet && options.random < 0) {
    return usageError(kProgram, "--seed goes with --random", std::cerr);
  }
  if (options.untilSet && options.stimulus.empty()) {
    return usageError(kProgram, "--until goes with --stimulus", std::cerr);
  }
  if (options.list && !options.faults.empty()) {
    return usageError(kProgram, "--list writes the circuit's own faults; it cannot go with --faults",
                      std::cerr);
  }
  if (options.uncollapsed && !options.faults.empty()) {
    return usageError(kProgram, "--uncollapsed and --faults exclude each other", std::cerr);
  }
  return std::nullopt;
}

// Reads the circuit of the operands into `imported`; `gatesimCircuit` tells
// whether it was a gatesim circuit (BASE.txt), `cells` how many cells its
// cell map gave. 0 or the exit status.
int readCircuit(const Options& options, ImportedNetlist& imported, std::string& file,
                bool& gatesimCircuit, size_t& cells) {
  const std::string& operand = options.operands.front();
  const NetlistFormat format = netlistFormatOf(operand);
  gatesimCircuit = format == NetlistFormat::UNKNOWN;
  std::string error;
  if (format != NetlistFormat::VERILOG && options.operands.size() > 1) {
    return usageError(kProgram, "too many operands (only Verilog takes several files)", std::cerr);
  }
  if (format != NetlistFormat::VERILOG && options.verilogOptions) {
    return usageError(kProgram, "--top and --yosys go with Verilog files", std::cerr);
  }
  if (format == NetlistFormat::VERILOG && !verilogOperandsFit(options.operands, options.top, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  file = gatesimCircuit ? operand + ".txt" : operand;
  const std::string shown = printableString(file);
  std::string text;
  if (format == NetlistFormat::VERILOG) {
    for (const std::string& source : options.operands) {
      if (!readInputFile(source, text, std::cerr)) return 2;
    }
    return readVerilogNetlist(kProgram, options.operands, options.top, options.yosys, shown,
                              imported) == 0 ? 0 : 2;
  }
  if (!readInputFile(file, text, std::cerr)) return 2;
  if (format == NetlistFormat::BENCH) return parseBench(text, shown, imported, std::cerr) ? 0 : 2;
  if (format == NetlistFormat::BLIF) return parseBlif(text, shown, imported, std::cerr) ? 0 : 2;
  Netlist circuit;
  std::vector<CircuitStatement> statements;
  if (!parseCircuit(text, shown, circuit, std::cerr, &statements)) {
    std::cerr << "Error reading circuit description file\n";
    return 2;
  }
  CellMap map;
  loadCellMap(file, circuit, map, std::cerr);
  cells = map.cells.size();
  return importCircuit(circuit, statements, map.cells, shown, imported, std::cerr) ? 0 : 2;
}

// The names of the pattern inputs, in order.
std::vector<std::string> patternInputNames(const FaultCircuit& circuit) {
  std::vector<std::string> names;
  for (const uint32_t n : circuit.patternInputs()) {
    names.emplace_back(circuit.sites().netlist().signalName(circuit.nodes()[n].signal));
  }
  return names;
}

// Reads the patterns that the options name. 0 or the exit status.
int readPatterns(const Options& options, const FaultCircuit& circuit, PatternSet& patterns,
                 std::string& source) {
  const std::vector<std::string> names = patternInputNames(circuit);
  const size_t outputs = circuit.outputs().size();
  if (options.random >= 0) {
    patterns = PatternSet::random(names.size(), options.seed, static_cast<uint64_t>(options.random));
    source = "random, seed " + std::to_string(options.seed);
    return 0;
  }
  const std::string& file = options.patterns.empty() ? options.stimulus : options.patterns;
  source = file;
  patterns = PatternSet(names.size(), outputs);
  std::string text;
  if (!readInputFile(file, text, std::cerr)) return 2;
  const std::string shown = printableString(file);
  const bool read = options.patterns.empty()
                        ? parseStimulusPatterns(text, shown, names, options.until, patterns, std::cerr)
                        : parsePatterns(text, shown, names, outputs, patterns, std::cerr);
  return read ? 0 : 2;
}

// Checks the responses a pattern file gives against the good circuit: a
// message for each difference (the first 20), and false when there is one.
bool responsesAgree(const FaultCircuit& circuit, const PatternSet& patterns,
                    std::string_view fileName) {
  if (!patterns.hasResponses()) return true;
  const ImportedNetlist& netlist = circuit.sites().netlist();
  uint64_t differences = 0;
  goodResponses(circuit, patterns, [&](uint64_t p, std::span<const uint8_t> values) {
    for (size_t o = 0; o < values.size(); ++o) {
      const uint8_t expected = patterns.response(p, o);
      if (expected == 2 || values[o] == expected) continue;
      if (differences++ < 20) {
        std::cerr << fileName << ':' << patterns.line(p) << ": error: pattern " << p + 1
                  << " gives the output '"
                  << printable(netlist.signalName(circuit.nodes()[circuit.outputs()[o]].signal))
                  << "' the value " << "01x"[values[o]] << " in the good circuit, not "
                  << "01x"[expected] << "\n";
      }
    }
  });
  if (differences > 20) {
    std::cerr << fileName << ": error: " << differences - 20 << " more responses differ\n";
  }
  return differences == 0;
}

int run(int argc, char** argv) {
  Options options;
  if (const auto status = readOptions(argc, argv, options)) return *status;
  std::string error;
  // Every file read: the circuit (BASE.txt for a gatesim circuit), the fault
  // list and the patterns or stimulus.
  RunFiles runFiles;
  for (const std::string& operand : options.operands) {
    runFiles.addInput(netlistFormatOf(operand) == NetlistFormat::UNKNOWN ? operand + ".txt" : operand);
  }
  for (const std::string* input : {&options.faults, &options.patterns, &options.stimulus}) {
    if (!input->empty()) runFiles.addInput(*input);
  }
  for (const std::string* output : {&options.output, &options.undetected}) {
    if (!output->empty()) runFiles.addOutput(*output);
  }
  if (!runFilesApart(kProgram, runFiles)) return 2;

  ImportedNetlist imported;
  std::string file;
  bool gatesimCircuit = false;
  size_t cells = 0;
  if (const int status = readCircuit(options, imported, file, gatesimCircuit, cells)) return status;
  const std::string shown = printableString(file);
  FaultSites sites;
  if (!sites.build(imported, shown, std::cerr)) return 2;
  FaultCircuit circuit;
  if (!circuit.build(sites, options.init, gatesimCircuit, shown, std::cerr)) {
    if (gatesimCircuit && cells == 0) {
      std::cerr << kProgram << ": a gatesim circuit's flip-flops and latches are loops of gates, "
                              "which fault simulation takes as the cells of their cell map "
                << printable(cellMapFileFor(file))
                << " that gatesim-import writes beside the circuit, and there is none that "
                   "fits: import the netlist again, or simulate the netlist file itself\n";
    }
    return 2;
  }

  std::vector<Fault> faults;
  std::string faultSource = options.uncollapsed ? "uncollapsed" : "collapsed";
  if (!options.faults.empty()) {
    std::string text;
    if (!readInputFile(options.faults, text, std::cerr)) return 2;
    if (!parseFaultList(text, printableString(options.faults), sites, faults, std::cerr)) return 2;
    faultSource = options.faults;
  } else {
    faults = options.uncollapsed ? sites.allFaults() : sites.collapsedFaults();
  }

  OutputFile report;
  if (options.list) {
    if (!report.open(options.output, error)) return failWith(kProgram, error), 2;
    writeFaultList(sites, faults, report.stream());
    return report.commit(error) ? 0 : (failWith(kProgram, error), 2);
  }

  PatternSet patterns(0, 0);
  std::string patternSource;
  if (const int status = readPatterns(options, circuit, patterns, patternSource)) return status;
  if (!responsesAgree(circuit, patterns, printableString(options.patterns))) return 2;

  FaultSimulation settings;
  settings.drop = options.drop;
  settings.threads = options.threads.threads;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<FaultOutcome> outcomes = simulateFaults(circuit, faults, patterns, settings);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  FaultRun runInfo;
  runInfo.circuit = imported.name();
  runInfo.file = file;
  runInfo.patterns = patternSource;
  runInfo.patternCount = patterns.count();
  runInfo.faults = faultSource;
  runInfo.seconds = elapsed.count();
  runInfo.showTime = options.showTime;
  runInfo.perPattern = options.perPattern;
  OutputFile undetected;
  if (!report.open(options.output, error) ||
      (!options.undetected.empty() && !undetected.open(options.undetected, error))) {
    failWith(kProgram, error);
    return 2;
  }
  if (options.json) {
    writeJsonReport(runInfo, sites, faults, outcomes, report.stream());
  } else {
    writeTextReport(runInfo, outcomes, report.stream());
  }
  if (!options.undetected.empty()) writeUndetected(sites, faults, outcomes, undetected.stream());
  OutputFile* const files[] = {&report, &undetected};
  if (!commitTogether(std::span(files, options.undetected.empty() ? 1 : 2), error)) {
    failWith(kProgram, error);
    return 2;
  }
  const FaultCounts counts = countOutcomes(outcomes);
  return options.minCoverage >= 0 && counts.coverage() < options.minCoverage ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run, 2); }
