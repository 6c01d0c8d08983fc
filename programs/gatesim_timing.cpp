// gatesim-timing: the static timing report of a circuit: its paths, the
// timing of its flip-flops and latches, and the fastest safe clock.

#include <iostream>
#include <string>

#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/threads.h"
#include "netlist/text.h"
#include "reading/circuit_reader.h"
#include "timing/static_timing.h"
#include "timing/timing_report.h"

namespace {

constexpr std::string_view kProgram = "gatesim-timing";

constexpr const char* kHelp =
    "Usage: gatesim-timing [OPTION]... BASE\n"
    "Write the static timing report of the circuit BASE.txt, from its delays and\n"
    "the cell map BASE.cells that gatesim-import writes beside it: for each clock\n"
    "its minimum clock period (a 50 % duty cycle assumed), the setup, hold and\n"
    "clock to Q of each flip-flop and latch, the shortest and longest paths into\n"
    "each cell, the critical paths gate by gate, when each input may change after\n"
    "an edge, and the outputs' delays; for a circuit without cells, the paths\n"
    "from its inputs to its outputs. Combinational cycles and zero-delay loops are\n"
    "named and left out.\n"
    "\n"
    "      --paths N       the critical paths to show in full (default 10)\n"
    "      --each-start    the shortest and longest path into each cell from each\n"
    "                      start point that reaches it (on a big circuit, slow)\n"
    "      --format FORMAT text (default) or json\n"
    "  -m, --mode M        the simulation mode the cells are timed in (default 0)\n"
    "      --threads N     time the cells' models and make the passes over the\n"
    "                      circuit on N threads (default: the processors, at most 8)\n"
    "  -o, --output FILE   write to FILE instead of standard output\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 when the report was written; 1 when a file cannot be read or\n"
    "written; 2 for a usage error.\n";

constexpr OptionRule kOptions[] = {
    {0, "paths", 1}, {0, "each-start", 0}, {0, "format", 1}, {'m', "mode", 1},
    {'o', "output", 1}, kThreadsRule, {'h', "help", 0}, {0, "version", 0},
};

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  TimingOptions options;
  bool json = false;
  int32_t mode = MODE_LATE;
  int32_t until = 0;
  std::string output = "-";
  ThreadSettings threads = threadsFromEnvironment(kProgram, std::cerr);
  for (const ParsedOption& option : parsed.options) {
    if (auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    const std::string_view name = option.longName;
    if (name == "paths") {
      int64_t paths = 0;
      if (!parseNumber(option.values.front(), 0, 1'000'000, paths)) {
        return usageError(kProgram,
                          "--paths needs a whole number from 0 to 1000000, not '" +
                              printableString(option.values.front()) + "'",
                          std::cerr);
      }
      options.paths = static_cast<int32_t>(paths);
    } else if (name == "each-start") {
      options.eachStart = true;
    } else if (name == "format") {
      const std::string& value = option.values.front();
      if (value != "text" && value != "json") {
        return usageError(kProgram, "--format takes text or json, not '" + printableString(value) + "'",
                          std::cerr);
      }
      json = value == "json";
    } else if (name == "output") {
      output = option.values.front();
    } else if (!parseThreads(option, threads, error) || !parseRunOption(option, mode, until, error)) {
      return usageError(kProgram, error, std::cerr);
    }
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);

  const std::string circuitFile = base + ".txt";
  Netlist netlist;
  if (!readCircuitFile(circuitFile, netlist, std::cerr)) {
    std::cerr << "Error reading circuit description file\n";
    return 1;
  }
  CellMap cells;
  loadCellMap(circuitFile, netlist, cells, std::cerr);
  CellTimingLibrary library(mode);
  options.threads = threads.threads;
  const TimingAnalysis analysis = analyzeTiming(netlist, cells.cells, library, options);

  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);
  const TimingReportHeader header{circuitFile, mode == MODE_LATE ? 0 : 1};
  if (json) {
    writeTimingJson(file.stream(), header, netlist, cells.cells, analysis);
  } else {
    writeTimingText(file.stream(), header, netlist, cells.cells, analysis);
  }
  if (!file.commit(error)) return failWith(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
