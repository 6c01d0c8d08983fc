// gatesim-vcd: simulates a test case as gatesim does and writes the
// waveforms as a Value Change Dump for waveform viewers.

#include <iostream>
#include <string>

#include "engine/simulator.h"
#include "programs/case_files.h"
#include "programs/command_line.h"
#include "programs/companion.h"
#include "programs/output_file.h"
#include "programs/run_limits.h"
#include "reports/trace_report.h"
#include "reports/vcd_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-vcd";

constexpr const char* kHelp =
    "Usage: gatesim-vcd [OPTION]... BASE\n"
    "Simulate the circuit BASE.txt with the stimulus BASE_v.txt as gatesim -fBASE\n"
    "does and write the waveforms of every wire as a Value Change Dump (IEEE 1364)\n"
    "to BASE.vcd, for GTKWave and other waveform viewers. One time unit is 1 ns on\n"
    "the viewer's axis; several values stored in one time unit are several changes\n"
    "at one time stamp. Internal wires are named w and their number.\n"
    "\n"
    "  -m, --mode N        0: standard simulation (default); 1: the wire value is\n"
    "                      set early, as gatesim -m1\n"
    "  -o, --output FILE   write to FILE instead of BASE.vcd ('-' for standard output)\n"
    "      --until T       simulate time units 0 to T instead of 0 to 60\n"
    "RUN_LIMITS\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a file cannot be read or written,\n"
    "or a time unit did not settle or a bound above stopped the run (the file then\n"
    "holds what was simulated); 2 for a usage error.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1}, {'o', "output", 1}, {0, "until", 1}, kMaxEventsRule, kMaxSizeRule,
    {'h', "help", 0}, {0, "version", 0},
};

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t mode = MODE_LATE;
  int32_t until = MAX_TIME;
  std::string output;
  RunLimits limits;
  for (const ParsedOption& option : parsed.options) {
    if (answersHelpOrVersion(option, kProgram, insertRunLimitsHelp(kHelp, true, 22))) return 0;
    if (!parseRunLimit(option, limits, error)) return usageError(kProgram, error, std::cerr);
    const std::string& value = option.values.front();
    if (option.longName == "mode" && !parseMode(value, mode, error)) {
      return usageError(kProgram, error, std::cerr);
    }
    if (option.longName == "until" && !parseUntil(value, until, error)) {
      return usageError(kProgram, error, std::cerr);
    }
    if (option.longName == "output") output = value;
  }
  if (parsed.operands.size() != 1) {
    return usageError(kProgram, parsed.operands.empty() ? "missing BASE" : "too many operands",
                      std::cerr);
  }
  const std::string& base = parsed.operands.front();
  if (output.empty()) output = base + ".vcd";

  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  OutputFile file;
  if (!file.open(output, error)) {
    return failWith(kProgram, error);
  }
  RunMonitor monitor(kProgram, limits, until);
  Simulator simulator(netlist, {mode, until, false, &monitor});
  simulator.schedule(stimulus);
  const std::string scope = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  VcdWriter vcd(netlist, {currentDate(), versionLine(kProgram), scope},
                monitor.watchOutput(file.stream()));
  const bool complete = simulator.run(vcd, std::cout, std::cerr);
  vcd.finish(reportEndTime(simulator.currentTime(), until));
  if (!file.commit(error)) {
    return failWith(kProgram, error);
  }
  return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
