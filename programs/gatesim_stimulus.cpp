// gatesim-stimulus: writes the stimulus BASE_v.txt of the circuit BASE.txt
// from clocks, pulses, single values and generated vectors.

#include <iostream>
#include <string>
#include <vector>

#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/threads.h"
#include "cli/stimulus_options.h"
#include "netlist/text.h"
#include "cli/case_files.h"
#include "reports/stimulus_writer.h"
#include "timing/static_timing.h"
#include "timing/stimulus_timing.h"

namespace {

constexpr std::string_view kProgram = "gatesim-stimulus";

constexpr const char* kHelp =
    "Usage: gatesim-stimulus [OPTION]... BASE\n"
    "Write the stimulus BASE_v.txt for the circuit BASE.txt. NAMES is an input, a\n"
    "bus of inputs (a for a[0] .. a[N-1]) or a comma-separated list of them; a\n"
    "list's first name is the most significant part of its number, a bus's\n"
    "highest bit the most significant of the bus. Times are time units.\n"
    "\n"
    "  --clock NAMES[:PERIOD[:FIRST]]\n"
    "                      a clock: 0 from time 0, rising at FIRST (default\n"
    "                      PERIOD/2) and every PERIOD after it, falling PERIOD/2\n"
    "                      after each rise (PERIOD at least 2); without PERIOD, the\n"
    "                      minimum clock period of the cells it clocks (from the\n"
    "                      cell map BASE.cells), rounded up to an even number\n"
    "  --pulse NAMES[:FROM[:TO[:LEVEL]]]\n"
    "                      LEVEL (1, or 0 for an active-low reset) from FROM\n"
    "                      (default 0) to TO, the other value from time 0 and\n"
    "                      after TO; without TO, over two active edges of the\n"
    "                      clock, released when the timing allows\n"
    "  --set NAMES=VALUE@TIME\n"
    "                      the value at TIME: 0, 1, x, or a number for a bus\n"
    "  --random NAMES      a random vector every --period, drawn from --seed\n"
    "  --exhaustive NAMES  every combination once, one every --period, then held\n"
    "  --count NAMES       0, 1, 2, ... every --period, wrapping around\n"
    "  --period K          the time from one vector to the next (K at least 1);\n"
    "                      with a --clock of the cells, by default its period\n"
    "  --seed S            the seed of --random (the same seed, the same file)\n"
    "  --order ORDER       the order of --exhaustive: count (default) or gray\n"
    "  --others VALUE      what the inputs that no option names get at time 0:\n"
    "                      0 (default), 1, x, or none for no record\n"
    "  --until T           the last time a record may have (default 60)\n"
    "  -o, --output FILE   write FILE instead of BASE_v.txt ('-': standard output)\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "The records come out sorted by time; at one time, those of the inputs that no\n"
    "option names first, then those of the options in command-line order. An input\n"
    "that two options name takes the value of the later one's record. A vector\n"
    "option writes all its inputs at time 0 and then only the inputs it changes.\n"
    "With a cell map, the first --clock that clocks its cells sets the vectors'\n"
    "times: each input changes at the earliest time after each active edge that\n"
    "the circuit's timing allows (see gatesim-timing); what is chosen is said on\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 when the file was written; 1 when a file cannot be read or\n"
    "written; 2 for a usage error, a name that is no input of the circuit, or an\n"
    "output file that is the circuit (also through a link), which is never written\n"
    "over.\n";

constexpr OptionRule kOptions[] = {
    {0, "clock", 1},  {0, "pulse", 1},  {0, "set", 1},    {0, "random", 1},
    {0, "exhaustive", 1}, {0, "count", 1}, {0, "period", 1}, {0, "seed", 1},
    {0, "order", 1},  {0, "others", 1}, {0, "until", 1},  {'o', "output", 1},
    {'h', "help", 0}, {0, "version", 0},
};

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t until = MAX_TIME;
  int64_t period = 0;
  int64_t seed = 0;
  bool seedSet = false;
  bool gray = false;
  bool orderSet = false;
  std::string others = "0";
  std::string output;
  bool vectors = false;
  bool clockGiven = false;
  bool randomGiven = false;
  bool exhaustiveGiven = false;
  StimulusFailure failure;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    const std::string& value = option.values.front();
    const std::string_view name = option.longName;
    if (name == "until") {
      if (!parseUntil(value, until, error)) return usageError(kProgram, error, std::cerr);
    } else if (name == "period") {
      if (!stimulusNumber(name, "K", value, 1, INT32_MAX, period, failure)) {
        return usageError(kProgram, failure.message, std::cerr);
      }
    } else if (name == "seed") {
      if (!stimulusNumber(name, "S", value, 0, INT64_MAX, seed, failure)) {
        return usageError(kProgram, failure.message, std::cerr);
      }
      seedSet = true;
    } else if (name == "order") {
      if (value != "count" && value != "gray") {
        return usageError(kProgram, "--order takes count or gray, not " + quotedArgument(value),
                          std::cerr);
      }
      gray = value == "gray";
      orderSet = true;
    } else if (name == "others") {
      if (value != "0" && value != "1" && value != "x" && value != "none") {
        return usageError(kProgram, "--others takes 0, 1, x or none, not " + quotedArgument(value),
                          std::cerr);
      }
      others = value;
    } else if (name == "output") {
      output = value;
    } else {
      vectors = vectors || name == "random" || name == "exhaustive" || name == "count";
      clockGiven = clockGiven || name == "clock";
      randomGiven = randomGiven || name == "random";
      exhaustiveGiven = exhaustiveGiven || name == "exhaustive";
    }
  }
  if (vectors && period == 0 && !clockGiven) {
    return usageError(kProgram, "--random, --exhaustive and --count need --period", std::cerr);
  }
  if (!vectors && period != 0) {
    return usageError(kProgram, "--period goes with --random, --exhaustive or --count", std::cerr);
  }
  if (randomGiven != seedSet) {
    return usageError(kProgram, randomGiven ? "--random needs --seed" : "--seed goes with --random",
                      std::cerr);
  }
  if (orderSet && !exhaustiveGiven) {
    return usageError(kProgram, "--order goes with --exhaustive", std::cerr);
  }
  if (parsed.operands.size() != 1) {
    return usageError(kProgram, parsed.operands.empty() ? "missing BASE" : "too many operands",
                      std::cerr);
  }
  const std::string& base = parsed.operands.front();
  if (output.empty()) output = base + "_v.txt";
  if (!runFilesApart(kProgram, RunFiles({base + ".txt", cellMapFileFor(base + ".txt")}, {output}))) return 2;

  Netlist netlist;
  const std::string circuitFile = base + ".txt";
  if (!readCircuitAlone(circuitFile, netlist, std::cerr)) return 1;
  CellMap cells;
  loadCellMap(circuitFile, netlist, cells, std::cerr);
  const InputNames names(netlist, printableString(circuitFile));
  std::vector<StimulusSource> sources;
  std::vector<std::pair<std::string, std::string>> arguments;  // each source's option and value
  const VectorSettings vectorSettings{period, seed, gray};
  uint64_t randomSources = 0;
  for (const ParsedOption& option : parsed.options) {
    const std::string_view name = option.longName;
    const std::string& value = option.values.front();
    if (!isStimulusSource(name)) continue;
    StimulusSource source;
    const bool ok =
        readStimulusSource(names, name, value, vectorSettings, randomSources, source, failure);
    if (!ok) {
      if (failure.usage) return usageError(kProgram, failure.message, std::cerr);
      std::cerr << kProgram << ": " << failure.message << "\n";
      return 2;
    }
    sources.push_back(std::move(source));
    arguments.push_back({std::string(name), value});
  }
  // The circuit's timing gives what the options leave open, and the
  // vectors' times after the clock's edges.
  TimingAnalysis timing;
  const bool timed = !cells.cells.empty() && clockGiven;
  if (timed) {
    CellTimingLibrary library;
    TimingOptions timingOptions;
    timingOptions.paths = 0;
    timingOptions.threads = threadsFromEnvironment(kProgram, std::cerr).threads;
    timing = analyzeTiming(netlist, cells.cells, library, timingOptions);
  }
  std::vector<std::string> notes;
  if (!timeStimulus(netlist, timed ? &timing : nullptr, circuitFile, sources, notes, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  for (const std::string& note : notes) std::cerr << kProgram << ": " << note << "\n";
  for (size_t i = 0; i < sources.size(); ++i) {
    const StimulusSource& source = sources[i];
    const auto& [name, value] = arguments[i];
    const std::string late = beyondEndWarning(name, value, source, until);
    if (!late.empty()) std::cerr << kProgram << ": warning: " << late << "\n";
    if (source.kind == StimulusSource::Kind::EXHAUSTIVE) {
      const int64_t needed = exhaustiveVectors(source.inputs.size());
      const int64_t room = until / source.period + 1;
      if (needed > room) {
        std::cerr << kProgram << ": warning: --exhaustive " << quotedArgument(value) << " has "
                  << (needed == INT64_MAX ? std::string("2^") + std::to_string(source.inputs.size())
                                          : std::to_string(needed))
                  << " combinations; up to time " << until << " there is room for " << room
                  << "\n";
      }
    }
  }

  const std::vector<std::string> rest =
      others == "none" ? std::vector<std::string>{} : inputsNamedByNone(netlist, sources);

  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);
  const std::string header = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  writeStimulus(header, sources, rest, others[0], until, file.stream());
  if (!file.commit(error)) return failWith(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
