// gatesim-vcd: simulates a test case as gatesim does and writes the
// waveforms as a Value Change Dump for waveform viewers.

#include <iostream>
#include <string>

#include "engine/simulator.h"
#include "programs/case_files.h"
#include "programs/command_line.h"
#include "programs/companion.h"
#include "programs/output_file.h"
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
    "vectors (gtkwave BASE.gtkw). One time unit is 1 ns on\n"
    "the viewer's axis; several values stored in one time unit are several changes\n"
    "at one time stamp. Internal wires are named w and their number.\n"
    "\n"
    "  -m, --mode N        0: standard simulation (default); 1: the wire value is\n"
    "                      set early, as gatesim -m1\n"
    "  -o, --output FILE   write to FILE instead of BASE.vcd ('-' for standard output)\n"
    "      --save FILE     write the GTKWave save file to FILE instead of beside the\n"
    "                      dump (BASE.gtkw; none for standard output unless named)\n"
    "      --no-save       write no GTKWave save file\n"
    "      --until T       simulate time units 0 to T instead of 0 to 60\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a file cannot be read or written,\n"
    "or a time unit did not settle (the file then holds what was simulated);\n"
    "2 for a usage error.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1}, {'o', "output", 1}, {0, "until", 1},     {0, "save", 1},
    {0, "no-save", 0}, {'h', "help", 0},  {0, "version", 0},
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
  std::string save;
  bool noSave = false;
  for (const ParsedOption& option : parsed.options) {
    if (answersHelpOrVersion(option, kProgram, kHelp)) return 0;
    if (!parseRunOption(option, mode, until, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "output") output = option.values.front();
    if (option.longName == "save") save = option.values.front();
    if (option.longName == "no-save") noSave = true;
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  if (output.empty()) output = base + ".vcd";
  if (save.empty() && output != "-") save = saveFileBeside(output);
  if (noSave) save.clear();

  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  OutputFile file;
  if (!file.open(output, error)) {
    return failWith(kProgram, error);
  }
  Simulator simulator(netlist, {mode, until, false});
  simulator.schedule(stimulus);
  const std::string scope = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  VcdWriter vcd(netlist, {currentDate(), versionLine(kProgram), scope}, file.stream());
  GlitchMarks glitches(netlist, vcd);
  const bool complete = save.empty() ? simulator.run(vcd, std::cout, std::cerr)
                                     : simulator.run(glitches, std::cout, std::cerr);
  vcd.finish(reportEndTime(simulator.currentTime(), until));
  if (!file.commit(error)) {
    return failWith(kProgram, error);
  }
  if (!save.empty()) {
    OutputFile saveFile;
    const GtkwOptions options{versionLine(kProgram), dumpFileFrom(save, output),
                              vcdReference(scope), reportEndTime(simulator.currentTime(), until),
                              glitches.marks()};
    if (!saveFile.open(save, error)) return failWith(kProgram, error);
    writeGtkwSave(saveFile.stream(), netlist, vcd.mapReferences(), options);
    if (!saveFile.commit(error)) return failWith(kProgram, error);
  }
  return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
