// gatesim-vcd: simulates a test case as gatesim does and writes the
// waveforms as a Value Change Dump or in the Fast Signal Trace format for
// waveform viewers, and on request the switching activity as SAIF.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "engine/simulator.h"
#include "netlist/text.h"
#include "cli/case_files.h"
#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/run_limits.h"
#include "cli/timing_run.h"
#include "cli/version.h"
#include "reports/activity.h"
#include "reports/gtkw_writer.h"
#include "reports/signal_selection.h"
#include "reports/trace_report.h"
#include "reports/vcd_writer.h"
#ifdef GATESIM_HAVE_FST
#include "reports/fst_writer.h"
#endif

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
    "one vector NAME [N-1:0], which viewers show as a number. With --format fst the\n"
    "same scope, names, buses and glitches go to BASE.fst, in the compressed Fast\n"
    "Signal Trace format of GTKWave and other viewers.\n"
    "\n"
    "  -m, --mode N        0: standard simulation (default); 1: the wire value is\n"
    "                      set early, as gatesim -m1\n"
    "  -o, --output FILE   write to FILE instead of BASE.vcd or BASE.fst ('-' for\n"
    "                      standard output)\n"
    "      --format F      vcd or fst (default: fst for an output named *.fst, else\n"
    "                      vcd)\n"
    "      --signals LIST  dump only these signals: names, globs (* and ?) and buses\n"
    "                      by name (q for q[0]..q[N-1]), separated by commas; the\n"
    "                      option may be repeated\n"
    "      --scope S       dump only the signals inside scope S (names S.*)\n"
    "      --depth N       dump only the signals at most N levels deep (u1.q is 2\n"
    "                      deep), below --scope when given\n"
    "      --from T        start the dump at time unit T, with the values then (the\n"
    "                      run still starts at 0)\n"
    "      --saif FILE     also write the switching activity of the wires dumped\n"
    "                      as SAIF 2.0 to FILE\n"
    "      --no-buses      write the bits of a bus alone, without its vector\n"
    "      --no-wrap       write the FST's blocks as they are, not inside one gzip\n"
    "                      wrapper: larger, but read without unpacking it first\n"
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
    "holds what was simulated), or after a timing violation with --timing-errors; 2 for a usage error, an output file that is an\n"
    "input file of the run (also through a link) or --save and the dump naming one\n"
    "file, which are never written over.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1}, {'o', "output", 1}, {0, "until", 1}, {0, "no-buses", 0}, {0, "no-wrap", 0},
    {0, "save", 1}, {0, "no-save", 0}, kMaxEventsRule, kMaxSizeRule, kThreadsRule,
    kTimingErrorsRule, kNoTimingChecksRule, {'h', "help", 0}, {0, "version", 0},
    {0, "format", 1}, {0, "signals", 1}, {0, "scope", 1}, {0, "depth", 1}, {0, "from", 1},
    {0, "saif", 1},
};

// What the dump holds and how it is written: --format, --signals, --scope,
// --depth, --from and --saif.
struct DumpChoice {
  std::string format;  // "vcd", "fst" or empty for the output's extension
  SignalSelection selection;
  int32_t from = 0;
  std::string saif;
};

// Reads one option of DumpChoice; true for every other option.
bool parseDumpOption(const ParsedOption& option, DumpChoice& choice, std::string& error) {
  if (option.values.empty()) return true;
  const std::string& value = option.values.front();
  int64_t number = 0;
  if (option.longName == "format") {
    if (value != "vcd" && value != "fst") {
      error = "--format needs vcd or fst, not '" + printableString(value) + "'";
      return false;
    }
    choice.format = value;
  } else if (option.longName == "signals") {
    return parseSignalPatterns(value, choice.selection.patterns, error);
  } else if (option.longName == "scope") {
    choice.selection.scope = value;
  } else if (option.longName == "depth") {
    if (!parseNumber(value, 1, INT32_MAX, number)) {
      error = "--depth needs a whole number from 1, not '" + printableString(value) + "'";
      return false;
    }
    choice.selection.depth = static_cast<int32_t>(number);
  } else if (option.longName == "from") {
    if (!parseNumber(value, 0, MAX_UNTIL, number)) {
      error = "--from needs a time unit from 0 to " + std::to_string(MAX_UNTIL) + ", not '" +
              printableString(value) + "'";
      return false;
    }
    choice.from = static_cast<int32_t>(number);
  } else if (option.longName == "saif") {
    choice.saif = value;
  }
  return true;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The dump being written, in either format.
class Dump {
 public:
  // Throws the writer's WriteFailed when its first write fails.
  Dump(bool fst, bool wrap, const Netlist& netlist, const VcdOptions& options, int32_t threads,
       std::ostream& out, std::ostream& plain) {
#ifdef GATESIM_HAVE_FST
    if (fst) {
      FstOptions fstOptions{options.date, options.version, options.scope, options.buses,
                            options.selected, options.names};
      fstOptions.from = options.from;
      fstOptions.threads = threads;
      fstOptions.wrap = wrap;
      // Small blocks, for the tests of many blocks.
      if (const char* changes = std::getenv("GATESIM_FST_BLOCK_CHANGES")) {
        int64_t number = 0;
        if (parseNumber(changes, 1, INT32_MAX, number)) {
          fstOptions.blockChanges = static_cast<size_t>(number);
        }
      }
      fst_ = std::make_unique<FstWriter>(netlist, fstOptions, out, &plain);
      return;
    }
#endif
    (void)fst;
    (void)wrap;
    (void)threads;
    (void)plain;
    vcd_ = std::make_unique<VcdWriter>(netlist, options, out);
  }
  // The VCD writer; null for an FST.
  VcdWriter* vcd() { return vcd_.get(); }
  ChangeListener& listener() {
#ifdef GATESIM_HAVE_FST
    if (fst_) return *fst_;
#endif
    return *vcd_;
  }
  void finish(int32_t endTime) {
#ifdef GATESIM_HAVE_FST
    if (fst_) return fst_->finish(endTime);
#endif
    vcd_->finish(endTime);
  }
  // The writer hands each value it dumps on to `activity` too.
  void countInto(ActivityCounter& activity) {
#ifdef GATESIM_HAVE_FST
    if (fst_) return fst_->countInto(&activity);
#endif
    vcd_->countInto(&activity);
  }
  const std::vector<std::string>& mapReferences() const {
#ifdef GATESIM_HAVE_FST
    if (fst_) return fst_->mapReferences();
#endif
    return vcd_->mapReferences();
  }

 private:
  std::unique_ptr<VcdWriter> vcd_;
#ifdef GATESIM_HAVE_FST
  std::unique_ptr<FstWriter> fst_;
#endif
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
  // A closed pipe is a failed write, which stops the run with status 1 and
  // a message, as a full disk does, rather than a signal.
  std::signal(SIGPIPE, SIG_IGN);
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t mode = MODE_LATE;
  int32_t until = MAX_TIME;
  std::string output;
  bool buses = true;
  bool wrap = true;
  std::string save;
  bool noSave = false;
  RunLimits limits;
  DumpChoice choice;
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
    if (option.longName == "no-wrap") wrap = false;
    if (option.longName == "output") output = option.values.front();
    if (option.longName == "save") save = option.values.front();
    if (option.longName == "no-save") noSave = true;
    if (!parseDumpOption(option, choice, error)) return usageError(kProgram, error, std::cerr);
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  takeThreadSettings(limits, kProgram);
  if (choice.format.empty()) choice.format = endsWith(output, ".fst") ? "fst" : "vcd";
  const bool fst = choice.format == "fst";
#ifndef GATESIM_HAVE_FST
  if (fst) {
    failWith(kProgram, "this build writes no FST: zlib was not found when it was built");
    return 2;
  }
#endif
  if (choice.from > until) {
    return usageError(kProgram,
                      "--from " + std::to_string(choice.from) + " is after the end of the run (" +
                          std::to_string(until) + ")",
                      std::cerr);
  }
  if (output.empty()) output = base + (fst ? ".fst" : ".vcd");
  if (save.empty() && output != "-") save = saveFileBeside(output);
  if (noSave) save.clear();

  RunFiles files({base + ".txt", base + "_v.txt", cellMapFileFor(base + ".txt")}, {output});
  if (!save.empty()) files.addOutput(save);
  if (!choice.saif.empty()) files.addOutput(choice.saif);
  if (!runFilesApart(kProgram, files)) return 2;
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  CellMap cells;
  loadCellMap(base + ".txt", netlist, cells, std::cerr);
  // The names, made once for the dump, the choice of its signals and the
  // SAIF.
  const UsedWires used(netlist);
  const SignalNames names(netlist, used);
  std::vector<uint8_t> selected;
  if (!selectWires(netlist, names, choice.selection, selected, error)) {
    failWith(kProgram, error);
    return 2;
  }
  if (fst && used.size() == 0) {
    // GTKWave and fst2vcd refuse an FST that declares no signal.
    return failWith(kProgram,
                    base + ".txt: the circuit has no wires, and an FST of no signals opens in no reader");
  }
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
  // The counter outlives the dump, which counts beside the run.
  std::optional<ActivityCounter> activity;
  std::optional<Dump> dump;
  std::optional<GlitchMarks> glitches;
  bool complete = false;
  const std::vector<uint8_t>* dumped = choice.selection.everything() ? nullptr : &selected;
  try {
    VcdOptions options{currentDate(), versionLine(kProgram), scope, buses, dumped};
    options.names = &names;
    options.from = choice.from;
    dump.emplace(fst, wrap, netlist, options, limits.threads.threads, monitor.watchOutput(file.stream()),
                 file.stream());
    ChangeListener* listener = &dump->listener();
    if (!choice.saif.empty()) {
      activity.emplace(netlist, dumped, choice.from, limits.threads.threads);
      dump->countInto(*activity);
    }
    if (!save.empty()) listener = &glitches.emplace(netlist, *listener);
    // The checks in front, passing each value on by a direct call where the
    // writer's type is known (a writer counts the activity itself).
    if (glitches) {
      listener = &timing.listener(*glitches);
    } else if (dump->vcd() != nullptr) {
      listener = &timing.listener(*dump->vcd());
    } else {
      listener = &timing.listener(*listener);
    }
    complete = simulator.run(*listener, std::cout, std::cerr);
    dump->finish(reportEndTime(simulator.currentTime(), until));
#ifdef GATESIM_HAVE_FST
  } catch (const FstWriter::WriteFailed&) {
    return failWith(kProgram, file.writeError());
#endif
  } catch (const VcdWriter::WriteFailed&) {
    // Stopped at the first failed write; the file is not committed.
    return failWith(kProgram, file.writeError());
  }
  if (!file.commit(error)) {
    return failWith(kProgram, error);
  }
  if (activity) {
    activity->finish(reportEndTime(simulator.currentTime(), until));
    OutputFile saifFile;
    if (!saifFile.open(choice.saif, error)) return failWith(kProgram, error);
    ActivityReportOptions options{scope, currentDate(), std::string(kProgram), GATESIM_VERSION};
    options.names = &names;
    options.threads = limits.threads.threads;
    writeSaif(saifFile.stream(), netlist, *activity, options);
    if (!saifFile.commit(error)) return failWith(kProgram, error);
  }
  if (!save.empty()) {
    // The marks of the glitches that the dump holds.
    std::vector<GlitchMarks::Mark> marks;
    for (const GlitchMarks::Mark& mark : glitches->marks()) {
      if (mark.time >= choice.from &&
          (dumped == nullptr || selected[static_cast<size_t>(used.indexOf(mark.wire))] != 0)) {
        marks.push_back(mark);
      }
    }
    OutputFile saveFile;
    const GtkwOptions options{versionLine(kProgram), dumpFileFrom(save, output),
                              vcdReference(scope), choice.from,
                              reportEndTime(simulator.currentTime(), until), marks};
    if (!saveFile.open(save, error)) return failWith(kProgram, error);
    writeGtkwSave(saveFile.stream(), netlist, dump->mapReferences(), options);
    if (!saveFile.commit(error)) return failWith(kProgram, error);
  }
  const bool timingFailed =
      timing.finish(complete ? until : simulator.stopTime() - 1, base + ".txt", std::cerr);
  return complete && !timingFailed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
