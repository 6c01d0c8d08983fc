// gatesim-html: simulates a test case as gatesim does and writes one
// self-contained HTML page with the waveforms and the circuit drawn.

#include <iostream>
#include <sstream>
#include <string>

#include "engine/simulator.h"
#include "cli/case_files.h"
#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/run_limits.h"
#include "cli/timing_run.h"
#include "reports/markup_text.h"
#include "reports/schematic_layout.h"
#include "reports/trace_report.h"
#include "reports/wave_data.h"

// The page's script and style (web/wave/), built in by CMake.
extern const std::string_view kWaveScript;
extern const std::string_view kWaveStyle;

namespace {

constexpr std::string_view kProgram = "gatesim-html";

// More than this, a browser opens slowly or not at all (its strings hold
// at most about 512 MB).
constexpr int64_t kPageMaxSize = int64_t{256} << 20;

constexpr const char* kHelp =
    "Usage: gatesim-html [OPTION]... BASE\n"
    "Simulate the circuit BASE.txt with the stimulus BASE_v.txt as gatesim -fBASE\n"
    "does and write BASE.html: one page, its script and style inline, that any\n"
    "browser opens from disk. It shows the waveforms of the inputs and outputs in\n"
    "the order of gatesim's trace report (0 low, 1 high, x hatched; a time unit\n"
    "that stored several values marked, its values on hover), buses NAME[0]..\n"
    "as one row in hex, and the circuit drawn by Graphviz. Zoom, pan, a cursor\n"
    "with every row's value and a search box for names. With a cell map beside\n"
    "the circuit (BASE.cells), each flip-flop and latch is drawn as one box with\n"
    "its pins (a click marks its wires' rows) in place of its gates.\n"
    "\n"
    "  -m, --mode N        0: standard simulation (default); 1: the wire value is\n"
    "                      set early, as gatesim -m1\n"
    "  -o, --output FILE   write to FILE instead of BASE.html ('-' for standard output)\n"
    "      --internal      show the internal wires too, as gatesim -p2\n"
    "      --until T       simulate time units 0 to T instead of 0 to 60\n"
    "      --no-schematic  leave the circuit drawing out\n"
    "      --schematic-time S\n"
    "                      give the drawing's layout S seconds (default 10), then\n"
    "                      show the waveforms alone\n"
    "      --expand-cells  draw the gates of each flip-flop and latch, not one box\n"
    "      --json          write the page's wave data alone, as JSON, to BASE.json\n"
    "RUN_LIMITS\n"
    "TIMING_CHECKS\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "With a cell map beside the circuit (BASE.cells, written by gatesim-import),\n"
    "every flip-flop and latch is checked at each edge of its clock for setup,\n"
    "hold, recovery, removal, pulse width and a Q still x after power-on: each\n"
    "violation is a line on standard error (at most 20, then a count) and a red\n"
    "mark on the rows of the cell's clock and Q, listed above the waveforms.\n"
    "\n"
    "--max-size bounds the page's waveforms as the run grows them. Exit status: 0\n"
    "after a complete run; 1 when a file cannot be read or written, or a time unit\n"
    "did not settle or a bound above stopped the run (the page then shows what was\n"
    "simulated and the message), or after a timing violation with --timing-errors;\n"
    "2 for a usage error, or an output file that is an input file of the run (also\n"
    "through a link), which is never written over.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1},    {'o', "output", 1},       {0, "internal", 0}, {0, "until", 1},
    {0, "no-schematic", 0}, {0, "schematic-time", 1}, {0, "json", 0}, kMaxEventsRule, kMaxSizeRule, kThreadsRule,
    kTimingErrorsRule, kNoTimingChecksRule, {0, "expand-cells", 0},
    {'h', "help", 0}, {0, "version", 0},
};

// A page that shows the wave data: the data as JSON in a script element of
// its own, read by the viewer's script.
void writePage(std::ostream& out, const std::string& title, const Netlist& netlist,
               const History& history, int32_t end, const WaveOptions& options) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"";
  appendHtmlText(head, versionLine(kProgram));
  head += "\">\n<title>";
  appendHtmlText(head, title);
  head += ": waveforms</title>\n<style>\n";
  head += kWaveStyle;
  head +=
      "body { margin: 12px 16px; }\n"
      "h1 { font: 600 18px system-ui, sans-serif; margin: 0 0 8px; }\n"
      "</style>\n</head>\n<body>\n<h1>";
  appendHtmlText(head, title);
  head += "</h1>\n<main id=\"gatesim-wave\"></main>\n"
          "<script type=\"application/json\" id=\"gatesim-data\">";
  out << head;
  writeWaveData(out, netlist, history, end, options);
  out << "</script>\n<script>\n" << kWaveScript
      << "</script>\n<script>\n"
         "window.gatesimWave = GatesimWave.mount(document.getElementById('gatesim-wave'),\n"
         "    JSON.parse(document.getElementById('gatesim-data').textContent));\n"
         "</script>\n</body>\n</html>\n";
}

// The message of a stopped run without the empty lines around it.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of('\n') - first + 1);
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t mode = MODE_LATE;
  int32_t until = MAX_TIME;
  int32_t printFlags = 0;
  bool schematic = true;
  bool expandCells = false;
  double schematicSeconds = kSchematicSeconds;
  bool json = false;
  std::string output;
  RunLimits limits;
  limits.maxSize = kPageMaxSize;
  TimingCheckSettings timingChecks;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(
            option, kProgram, insertTimingHelp(insertRunLimitsHelp(kHelp, kPageMaxSize, 22), 22))) {
      return *status;
    }
    parseTimingOption(option, timingChecks);
    if (!parseRunLimit(option, limits, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "internal") printFlags |= PRINT_INTERNAL;
    if (option.longName == "no-schematic") schematic = false;
    if (option.longName == "expand-cells") expandCells = true;
    if (option.longName == "schematic-time") {
      int64_t value = 0;
      if (!parseNumber(option.values.front(), 1, 3600, value)) {
        return usageError(kProgram,
                          "--schematic-time needs a whole number of seconds from 1 to 3600, not '" +
                              option.values.front() + "'",
                          std::cerr);
      }
      schematicSeconds = static_cast<double>(value);
    }
    if (option.longName == "json") json = true;
    if (!parseRunOption(option, mode, until, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "output") output = option.values.front();
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  takeThreadSettings(limits, kProgram);
  if (output.empty()) output = base + (json ? ".json" : ".html");
  const RunFiles files({base + ".txt", base + "_v.txt", cellMapFileFor(base + ".txt")}, {output});
  if (!runFilesApart(kProgram, files)) return 2;

  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  CellMap cells;
  loadCellMap(base + ".txt", netlist, cells, std::cerr);
  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);

  WaveOptions options;
  options.circuit = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  options.printFlags = printFlags;
  options.mode = mode;
  if (schematic) {
    options.extraMembers = schematicMember(netlist, options.circuit, schematicSeconds,
                                           expandCells ? nullptr : &cells.cells);
  }

  // Only the drawn wires are recorded, and --max-size bounds the data of
  // their rows as it grows.
  std::vector<uint8_t> wanted = rowsByIndex(netlist, printFlags);
  History history(netlist.indexCount());
  history.recordOnly([&](int32_t index) { return wanted[static_cast<size_t>(index)] != 0; });
  StoredSequences sequences(netlist, history, std::move(wanted));
  RunMonitor monitor(kProgram, limits, until);
  monitor.watchSize([&] { return sequences.dataBytes(); }, "the page's waveforms");
  Simulator simulator(netlist, {mode, until, false, &monitor, limits.threads.threads,
                                limits.threads.waveFrom});
  simulator.schedule(stimulus);
  RunTimingChecks timing(netlist, cells, timingChecks, mode);
  std::ostringstream messages;
  const bool complete = simulator.run(timing.listener(sequences), std::cout, messages);
  std::cerr << messages.str();
  const bool timingFailed =
      timing.finish(complete ? until : simulator.stopTime() - 1, base + ".txt", std::cerr);
  timing.addMarks(options);
  options.sequences = &sequences;
  if (!complete) options.stop = trimmed(messages.str());
  const int32_t end = reportEndTime(simulator.currentTime(), until);
  if (json) {
    writeWaveData(file.stream(), netlist, history, end, options);
  } else {
    writePage(file.stream(), options.circuit, netlist, history, end, options);
  }
  if (!file.commit(error)) return failWith(kProgram, error);
  return complete && !timingFailed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
