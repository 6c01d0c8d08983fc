// gatesim-vcd: simulates a test case as gatesim does and writes the
// waveforms as a Value Change Dump for waveform viewers.

#include <iostream>
#include <optional>
#include <string>

#include "engine/simulator.h"
#include "cli/case_files.h"
#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/run_limits.h"
#include "cli/timing_run.h"
#include "reports/gtkw_writer.h"
#include "reports/trace_report.h"
#include "reports/vcd_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-vcd";

constexpr const char* kHelp =
    "Usage: gatesim-vcd [OPTION]... BASE\n"
    "Simulate the circuit BASE.txt with the stimulus BASE_v.txt as gatesim -fBASE\n"
    "does and write the waveforms of every wire as a Value Change Dump (IEEE 1364)\n"
    "to BASE.vcd, for GTKWave and other waveform viewers, and a GTKWave save file\n"
    "BASE.gtkw that shows the traced signals in gatesim's trace order, buses as\n"
    "vectors, and marks the glitches (gtkwave BASE.gtkw). One time unit is 1 ns on\n"
    "the viewer's axis; several values stored in one time unit are several changes\n"
    "at one time stamp. Internal wires are named w and their number. The wires\n"
    "named NAME[0] .. NAME[N-1] (a bus, every index present) are also written as\n"
    "one vector NAME [N-1:0], which viewers show as a number.\n"
    "\n"
    "  -m, --mode N        0: standard simulation (default); 1: the wire value is\n"
    "                      set early, as gatesim -m1\n"
    "  -o, --output FILE   write to FILE instead of BASE.vcd ('-' for standard output)\n"
    "      --no-buses      write the bits of a bus alone, without its vector\n"
    "      --save FILE     write the GTKWave save file to FILE instead of beside the\n"
    "                      dump (BASE.gtkw; none for standard output unless named)\n"
    "      --no-save       write no GTKWave save file\n"
    "      --until T       simulate time units 0 to T instead of 0 to 60\n"
    "RUN_LIMITS\n"
    "TIMING_CHECKS\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "With a cell map beside the circuit (BASE.cells, written by gatesim-import),\n"
    "every flip-flop and latch is checked at each edge of its clock for setup,\n"
    "hold, recovery, removal, pulse width and a Q still x after power-on; each\n"
    "violation is a line on standard error, at most 20 of them, then a count.\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a file cannot be read or written,\n"
    "or a time unit did not settle or a bound above stopped the run (the file then\n"
    "holds what was simulated), or after a timing violation with --timing-errors; 2 for a usage error, or an output file that is an\n"
    "input file of the run (also through a link), which is never written over.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1}, {'o', "output", 1}, {0, "until", 1}, {0, "no-buses", 0},
    {0, "save", 1}, {0, "no-save", 0}, kMaxEventsRule, kMaxSizeRule, kThreadsRule,
    kTimingErrorsRule, kNoTimingChecksRule, {'h', "help", 0}, {0, "version", 0},
};

// STEM.gtkw beside STEM.vcd (or beside any other name).
std::string saveFileBeside(const std::string& dump) {
  const std::string name = fileNameOf(dump);
  const size_t dot = name.rfind('.');
  const std::string stem = dump.substr(0, dump.size() - name.size()) +
                           (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
  return stem + ".gtkw";
}

// The dump as the save file names it: its file name when the two share a
// folder, else its path as given.
std::string dumpFileFrom(const std::string& save, const std::string& dump) {
  const std::string_view saveFolder(save.data(), save.size() - fileNameOf(save).size());
  const std::string_view dumpFolder(dump.data(), dump.size() - fileNameOf(dump).size());
  return saveFolder == dumpFolder ? fileNameOf(dump) : dump;
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t mode = MODE_LATE;
  int32_t until = MAX_TIME;
  std::string output;
  bool buses = true;
  std::string save;
  bool noSave = false;
  RunLimits limits;
  TimingCheckSettings timingChecks;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(
            option, kProgram,
            insertTimingHelp(insertRunLimitsHelp(kHelp, RunLimits::DEFAULT_MAX_SIZE, 22), 22))) {
      return *status;
    }
    parseTimingOption(option, timingChecks);
    if (!parseRunLimit(option, limits, error)) return usageError(kProgram, error, std::cerr);
    if (!parseRunOption(option, mode, until, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "no-buses") buses = false;
    if (option.longName == "output") output = option.values.front();
    if (option.longName == "save") save = option.values.front();
    if (option.longName == "no-save") noSave = true;
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  takeThreadSettings(limits, kProgram);
  if (output.empty()) output = base + ".vcd";
  if (save.empty() && output != "-") save = saveFileBeside(output);
  if (noSave) save.clear();

  const std::string inputs[] = {base + ".txt", base + "_v.txt"};
  if (!refuseInputAsOutput(output, inputs, error)) {
    failWith(kProgram, error);
    return 2;
  }
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(inputs[0], inputs[1], netlist, stimulus, std::cerr)) return 1;
  CellMap cells;
  loadCellMap(inputs[0], netlist, cells, std::cerr);
  OutputFile file;
  if (!file.open(output, error)) {
    return failWith(kProgram, error);
  }
  RunMonitor monitor(kProgram, limits, until);
  Simulator simulator(netlist, {mode, until, false, &monitor, limits.threads.threads,
                                limits.threads.waveFrom});
  simulator.schedule(stimulus);
  RunTimingChecks timing(netlist, cells, timingChecks, mode);
  const std::string scope = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  std::optional<VcdWriter> vcd;
  std::optional<GlitchMarks> glitches;
  bool complete = false;
  try {
    vcd.emplace(netlist, VcdOptions{currentDate(), versionLine(kProgram), scope, buses},
                monitor.watchOutput(file.stream()));
    glitches.emplace(netlist, *vcd);
    complete = save.empty() ? simulator.run(timing.listener(*vcd), std::cout, std::cerr)
                            : simulator.run(timing.listener(*glitches), std::cout, std::cerr);
    vcd->finish(reportEndTime(simulator.currentTime(), until));
  } catch (const VcdWriter::WriteFailed&) {
    // Stopped at the first failed write; the file is not committed.
    return failWith(kProgram, file.writeError());
  }
  if (!file.commit(error)) {
    return failWith(kProgram, error);
  }
  if (!save.empty()) {
    OutputFile saveFile;
    const GtkwOptions options{versionLine(kProgram), dumpFileFrom(save, output),
                              vcdReference(scope), reportEndTime(simulator.currentTime(), until),
                              glitches->marks()};
    if (!saveFile.open(save, error)) return failWith(kProgram, error);
    writeGtkwSave(saveFile.stream(), netlist, vcd->mapReferences(), options);
    if (!saveFile.commit(error)) return failWith(kProgram, error);
  }
  const bool timingFailed =
      timing.finish(complete ? until : simulator.stopTime() - 1, inputs[0], std::cerr);
  return complete && !timingFailed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
