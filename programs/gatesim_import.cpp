// gatesim-import: turns an ISCAS .bench or a BLIF netlist, or Verilog
// through Yosys, into a gatesim circuit description, and on request a random
// stimulus for it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "netlist/text.h"
#include "cli/case_files.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/netlist_file.h"
#include "cli/output_file.h"
#include "cli/threads.h"
#include "reading/yosys.h"
#include "reading/bench_reader.h"
#include "reading/blif_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "timing/static_timing.h"
#include "timing/stimulus_timing.h"
#include "timing/timing_report.h"

namespace {

constexpr std::string_view kProgram = "gatesim-import";

constexpr const char* kHelp =
    "Usage: gatesim-import [OPTION]... FILE\n"
    "   or: gatesim-import [OPTION]... DESIGN.v [MORE.v]...\n"
    "Read the netlist FILE, an ISCAS .bench file or a BLIF file as Yosys writes\n"
    "it (the extension tells which), or synthesise Verilog files with Yosys, and\n"
    "write the gatesim circuit description BASE.txt, where BASE is the (first)\n"
    "file's name without its folders and extension. A gate of more than two\n"
    "inputs becomes a balanced tree of two-input gates whose root carries the\n"
    "delay; a BLIF cover becomes the gate it is, or a sum of products. A\n"
    "flip-flop (.bench DFF, BLIF .latch re/fe, Yosys's $_DFF_ and $_DFFSR_\n"
    "cells) becomes the edge-triggered D flip-flop of six NAND gates, a latch\n"
    "(.latch ah/al, $_DLATCH_) the gated D latch of four. Primary inputs and\n"
    "outputs, and flip-flop outputs, keep their names; the other signals become\n"
    "numbered wires. A BLIF constant that is used becomes an input, which the\n"
    "stimulus sets at time 0. The flip-flops and latches are listed in the cell\n"
    "map BASE.cells beside BASE.txt (its pins and the gates of its model, one a\n"
    "line), which the companion programs read; when the netlist has none, a\n"
    "BASE.cells already there is rewritten empty. A line for each clock sums up\n"
    "its timing on standard error (see gatesim-timing).\n"
    "\n"
    "  -o, --output BASE        write BASE.txt, BASE.cells and BASE_v.txt ('-': the\n"
    "                           description alone, to standard output)\n"
    "      --delay N            give each gate the delay N (default 1)\n"
    "      --random-delays MIN MAX SEED\n"
    "                           give each gate a delay from MIN to MAX drawn from\n"
    "                           SEED; the same seed gives the same delays\n"
    "      --stimulus random    also write the stimulus BASE_v.txt: every input 0 or\n"
    "                           1 at random at times 0, K, 2K, ... up to T; needs\n"
    "                           --seed; in a sequential design, its clocks a clock\n"
    "                           of period K and the other inputs each period at\n"
    "                           the time after the edge that gatesim-timing allows\n"
    "      --period K           the time K between two vectors (with --stimulus);\n"
    "                           in a sequential design, by default its minimum\n"
    "                           clock period rounded up to an even number\n"
    "      --seed S             the seed S of the vectors (with --stimulus)\n"
    "      --until T            the last time T a vector may have (default 60)\n"
    "\n"
    "Flip-flops and latches:\n"
    "      --clock NAME         the name of the clock input added for flip-flops\n"
    "                           without one of their own (ISCAS-89 DFF, .latch\n"
    "                           without a control); default clock, with '_'\n"
    "                           appended while the file has a signal of that name\n"
    "      --init 0|1           start every flip-flop and latch at 0 or 1; without\n"
    "                           it, each starts at its BLIF INIT value (0 or 1), or\n"
    "                           at x. An input power_on is added, which sets them\n"
    "                           while it is 1; the stimulus written holds it at 1\n"
    "                           from time 0 to 4 times the largest delay (1 when\n"
    "                           every delay is 0), plus 1\n"
    "\n"
    "Verilog (FILE ends in .v):\n"
    "      --top NAME           the top module (default: the one Yosys finds)\n"
    "      --yosys PATH         the Yosys program (default: yosys on PATH)\n"
    "      --print-yosys-script print the Yosys script that synthesises the\n"
    "                           design, and exit\n"
    "\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when the files were written; 1 when a file cannot be read or\n"
    "written; 2 for a usage error, a netlist that cannot be imported, Verilog that\n"
    "Yosys cannot synthesise or a Yosys that cannot be run, or an output file that\n"
    "is an input file (also through a link), which is never written over.\n";

constexpr OptionRule kOptions[] = {
    {'o', "output", 1}, {0, "delay", 1},   {0, "random-delays", 3}, {0, "stimulus", 1},
    {0, "period", 1},   {0, "seed", 1},    {0, "until", 1},         {'h', "help", 0},
    {0, "version", 0},  {0, "clock", 1},   {0, "init", 1},          {0, "top", 1},
    {0, "yosys", 1},    {0, "print-yosys-script", 0},
};

// Reads a number option's value into `value`, within [low, high].
bool numberOption(std::string_view option, std::string_view text, int64_t low, int64_t high,
                  int64_t& value, std::string& error) {
  if (parseNumber(text, low, high, value)) return true;
  error = std::string("--").append(option).append(" needs a whole number from ")
              .append(std::to_string(low)).append(" to ").append(std::to_string(high))
              .append(", not '").append(text).append("'");
  return false;
}

// Tells which constants became inputs and who sets them.
void warnAboutConstants(const LoweredNetlist& lowered, std::string_view fileName,
                        bool stimulus) {
  if (lowered.constants.empty()) return;
  const bool one = lowered.constants.size() == 1;
  std::cerr << fileName << ": warning: the " << (one ? "constant" : "constants");
  for (size_t i = 0; i < lowered.constants.size(); ++i) {
    const ConstantInput& constant = lowered.constants[i];
    std::cerr << (i == 0 ? " " : ", ") << constant.name << " ("
              << (constant.value == LOW ? '0' : constant.value == HIGH ? '1' : 'x') << ")";
  }
  std::cerr << (one ? " becomes an input" : " become inputs")
            << (stimulus ? ", which the stimulus sets at time 0\n"
                         : one ? "; a stimulus must set it at time 0 (--stimulus random does)\n"
                               : "; a stimulus must set them at time 0 (--stimulus random does)\n");
}

// Tells about the power-on input that lowering added, and who pulses it.
void notePowerOn(const LoweredNetlist& lowered, std::string_view fileName, bool stimulus) {
  if (lowered.powerOn.wire >= 0) {
    std::cerr << fileName << ": note: the input " << lowered.powerOn.name
              << " gives the flip-flops their initial values: it must be 1 from time 0 to "
              << lowered.powerOn.end << ", then 0"
              << (stimulus ? " (the stimulus does that)\n" : " (--stimulus random does that)\n");
  }
}

// The clocks of a stimulus of random vectors: every clock of the design's
// cells runs at the period asked for, or at the stimulus period of the
// first (stimulusPeriod); the first rise comes at half a period, or whole
// periods later, once the inputs set at 0 have arrived and a period has
// passed after the power-on pulse (twice the pulse at least); each input
// changes at the time after each active edge of the first clock at which it
// may.
bool clockStimulus(const LoweredNetlist& lowered, const Netlist& netlist, const TimingAnalysis& timing,
                   std::string_view fileName, bool periodSet, RandomStimulusOptions& vectors,
                   std::string& error) {
  if (timing.clocks.empty()) return true;
  const ClockReport& first = timing.clocks.front();
  const std::string name = printableString(netlist.wireName(first.wire));
  if (!periodSet) {
    if (!first.hasPeriod) {
      error = "--stimulus random needs --period for " + std::string(fileName) + ": its clock " + name +
              " has no safe period (" + first.noPeriod + ")";
      return false;
    }
    vectors.period = static_cast<int32_t>(std::min<int64_t>(stimulusPeriod(first), INT32_MAX));
    std::cerr << fileName << ": note: the stimulus clocks " << name << " at the period " << vectors.period << ", ";
    if (first.inputPeriod > first.period) {
      std::cerr << "the shortest at which every input has a safe time (" << first.inputPeriod << ")";
    } else {
      std::cerr << "its minimum clock period";
    }
    std::cerr << (vectors.period != std::max(first.period, first.inputPeriod) ? " rounded up to an even number\n" : "\n");
  } else if (vectors.period < 2) {
    error = "--period " + std::to_string(vectors.period) + ": the clock " + name + " needs a period of 2 or more";
    return false;
  } else if (first.hasPeriod && vectors.period < first.period) {
    std::cerr << fileName << ": warning: --period " << vectors.period << " is shorter than the minimum clock period "
              << first.period << " of " << name << ": values may be wrong\n";
  }
  const int64_t period = vectors.period;
  for (const ClockReport& clock : timing.clocks) vectors.clocks.push_back(clock.wire);
  // The power-on pulse gives the cells their values: the changes it
  // launches into the logic must have arrived by the first edge too.
  const int64_t powerOnEnd = lowered.powerOn.wire >= 0 ? int64_t{lowered.powerOn.end} : 0;
  vectors.firstEdge =
      firstEdge(first, period, powerOnEnd > 0 ? std::max(2 * powerOnEnd, powerOnEnd + period) : 0);
  std::vector<int32_t> inputs;
  for (const NamedWire& input : lowered.inputs) inputs.push_back(input.wire);
  const InputTiming at = inputTiming(timing, 0, period, inputs);
  vectors.base = vectors.firstEdge + (at.edge == 0 ? 0 : highPhase(period));
  vectors.offsets = at.times;
  if (!at.safe) {
    std::cerr << fileName << ": warning: at the period " << period
              << " some inputs have no time after the edge at which they may change\n";
  }
  return true;
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  DelayOptions delays;
  RandomStimulusOptions vectors;
  std::string output;
  std::string stimulus;
  bool delaySet = false;
  bool periodSet = false;
  bool seedSet = false;
  bool untilSet = false;
  StorageOptions storage;
  std::string top;
  std::string yosys = "yosys";
  bool verilogOptions = false;
  bool printScript = false;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    static const std::string kNone;
    const std::string& value = option.values.empty() ? kNone : option.values.front();
    int64_t number = 0;
    if (option.longName == "output") {
      output = value;
    } else if (option.longName == "delay") {
      if (!numberOption("delay", value, 0, INT32_MAX, number, error)) {
        return usageError(kProgram, error, std::cerr);
      }
      delays.delay = static_cast<int32_t>(number);
      delaySet = true;
    } else if (option.longName == "random-delays") {
      int64_t low = 0;
      int64_t high = 0;
      int64_t seed = 0;
      if (!numberOption("random-delays", option.values[0], 0, INT32_MAX, low, error) ||
          !numberOption("random-delays", option.values[1], low, INT32_MAX, high, error) ||
          !numberOption("random-delays", option.values[2], 0, INT64_MAX, seed, error)) {
        return usageError(kProgram, error + " (MIN MAX SEED, MIN <= MAX)", std::cerr);
      }
      delays.random = true;
      delays.min = static_cast<int32_t>(low);
      delays.max = static_cast<int32_t>(high);
      delays.seed = static_cast<uint64_t>(seed);
    } else if (option.longName == "stimulus") {
      if (value != "random") {
        return usageError(kProgram, "--stimulus takes random, not '" + value + "'", std::cerr);
      }
      stimulus = value;
    } else if (option.longName == "period") {
      if (!numberOption("period", value, 1, INT32_MAX, number, error)) {
        return usageError(kProgram, error, std::cerr);
      }
      vectors.period = static_cast<int32_t>(number);
      periodSet = true;
    } else if (option.longName == "seed") {
      if (!numberOption("seed", value, 0, INT64_MAX, number, error)) {
        return usageError(kProgram, error, std::cerr);
      }
      vectors.seed = static_cast<uint64_t>(number);
      seedSet = true;
    } else if (option.longName == "until") {
      if (!parseUntil(value, vectors.until, error)) return usageError(kProgram, error, std::cerr);
      untilSet = true;
    } else if (option.longName == "clock") {
      if (value.empty() || cleanToken(value) != value) {
        return usageError(kProgram, "--clock needs a name without blanks or control bytes",
                          std::cerr);
      }
      storage.clock = value;
      storage.clockGiven = true;
    } else if (option.longName == "init") {
      if (value != "0" && value != "1") {
        return usageError(kProgram, "--init takes 0 or 1, not '" + value + "'", std::cerr);
      }
      storage.init = value[0] - '0';
    } else if (option.longName == "top") {
      top = value;
      verilogOptions = true;
    } else if (option.longName == "yosys") {
      yosys = value;
      verilogOptions = true;
    } else if (option.longName == "print-yosys-script") {
      printScript = true;
      verilogOptions = true;
    }
  }
  if (delaySet && delays.random) {
    return usageError(kProgram, "--delay and --random-delays exclude each other", std::cerr);
  }
  if (stimulus.empty() && (periodSet || seedSet || untilSet)) {
    return usageError(kProgram, "--period, --seed and --until go with --stimulus random",
                      std::cerr);
  }
  if (!stimulus.empty() && !seedSet) {
    return usageError(kProgram, "--stimulus random needs --seed", std::cerr);
  }
  if (output == "-" && !stimulus.empty()) {
    return usageError(kProgram, "'-o -' writes the description alone; it cannot go with --stimulus",
                      std::cerr);
  }
  if (parsed.operands.empty()) return usageError(kProgram, "missing FILE", std::cerr);
  const std::string& fileName = parsed.operands.front();
  const NetlistFormat format = netlistFormatOf(fileName);
  if (format == NetlistFormat::UNKNOWN) {
    return usageError(kProgram,
                      "cannot tell the format of '" + fileName +
                          "': the name must end in .bench (ISCAS), .blif (BLIF) or .v (Verilog)",
                      std::cerr);
  }
  if (format != NetlistFormat::VERILOG && parsed.operands.size() > 1) {
    return usageError(kProgram, "too many operands (only Verilog takes several files)", std::cerr);
  }
  if (format != NetlistFormat::VERILOG && verilogOptions) {
    return usageError(kProgram, "--top, --yosys and --print-yosys-script go with Verilog files",
                      std::cerr);
  }
  if (format == NetlistFormat::VERILOG && !verilogOperandsFit(parsed.operands, top, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  std::string base = output.empty() ? std::string(nameFromFileName(fileName)) : output;
  if (printScript) {
    YosysJob job{parsed.operands, top, base + ".blif"};
    std::cout << yosysScript(job);
    return 0;
  }

  const std::string descriptionName = output == "-" ? output : base + ".txt";
  const std::string cellsName = output == "-" ? std::string() : base + ".cells";
  RunFiles runFiles(parsed.operands, {descriptionName});
  if (!cellsName.empty()) runFiles.addOutput(cellsName);
  if (!stimulus.empty()) runFiles.addOutput(base + "_v.txt");
  if (!runFilesApart(kProgram, runFiles)) return 2;

  const std::string shownName = printableString(fileName);
  ImportedNetlist imported;
  if (format == NetlistFormat::VERILOG) {
    // Yosys's own message for a file it cannot open names no line; ours
    // is the one every companion gives.
    std::string text;
    for (const std::string& source : parsed.operands) {
      if (!readInputFile(source, text, std::cerr)) return 1;
    }
    const int status = readVerilogNetlist(kProgram, parsed.operands, top, yosys, shownName, imported);
    if (status != 0) return status;
  } else {
    std::string text;
    if (!readInputFile(fileName, text, std::cerr)) return 1;
    const bool parsedOk = format == NetlistFormat::BENCH
                              ? parseBench(text, shownName, imported, std::cerr)
                              : parseBlif(text, shownName, imported, std::cerr);
    if (!parsedOk) return 2;
  }
  if (storage.clockGiven && imported.commonClockSignal() < 0) {
    std::cerr << shownName << ": warning: --clock " << printable(storage.clock)
              << " names no input: every flip-flop of the file has a clock of its own\n";
  }
  LoweredNetlist lowered;
  if (!lowerNetlist(imported, delays, shownName, lowered, std::cerr, storage)) return 2;
  warnAboutConstants(lowered, shownName, !stimulus.empty());
  notePowerOn(lowered, shownName, !stimulus.empty());
  // A sequential design is timed as gatesim-timing times it, from the
  // description and the cell map as they are written.
  std::ostringstream descriptionText;
  writeDescription(lowered, descriptionText);
  if (!lowered.cells.empty()) {
    Netlist netlist;
    CellMap map;
    map.cells = lowered.cells;
    std::ostringstream messages;
    CellTimingLibrary library;
    TimingOptions timingOptions;
    timingOptions.paths = 0;
    timingOptions.threads = threadsFromEnvironment(kProgram, std::cerr).threads;
    if (parseCircuit(descriptionText.str(), "", netlist, messages) && checkCellMap(map, netlist, "", messages)) {
      const TimingAnalysis timing = analyzeTiming(netlist, map.cells, library, timingOptions);
      for (const std::string& line : timingSummary(netlist, timing)) std::cerr << shownName << ": " << line << "\n";
      if (!stimulus.empty() &&
          !clockStimulus(lowered, netlist, timing, shownName, periodSet, vectors, error)) {
        failWith(kProgram, error);
        return 2;
      }
    }
  }
  if (!stimulus.empty() && vectors.clocks.empty() && !periodSet) {
    failWith(kProgram, "--stimulus random needs --period for " + std::string(shownName) +
                           ": it has no clock whose period gatesim-timing finds");
    return 2;
  }

  // The cell map goes beside the description when there are cells, or when
  // an older one is there, which must not outlive the circuit it described.
  std::error_code noFile;
  const bool writeCells =
      !cellsName.empty() &&
      (!lowered.cells.empty() || std::filesystem::symlink_status(cellsName, noFile).type() !=
                                     std::filesystem::file_type::not_found);
  // Every file is written whole before any takes its name.
  OutputFile description;
  OutputFile cellsFile;
  OutputFile vectorsFile;
  if (!description.open(descriptionName, error) ||
      (writeCells && !cellsFile.open(cellsName, error)) ||
      (!stimulus.empty() && !vectorsFile.open(base + "_v.txt", error))) {
    return failWith(kProgram, error);
  }
  description.stream() << descriptionText.str();
  if (writeCells) writeCellMap(lowered.cells, versionLine(kProgram), cellsFile.stream());
  if (!stimulus.empty()) writeRandomStimulus(lowered, vectors, vectorsFile.stream());
  // Either all the new files take their names or all the old ones stay.
  std::vector<OutputFile*> files = {&description};
  if (writeCells) files.push_back(&cellsFile);
  if (!stimulus.empty()) files.push_back(&vectorsFile);
  if (!commitTogether(files, error)) return failWith(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
