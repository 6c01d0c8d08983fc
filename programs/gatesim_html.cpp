// gatesim-html: simulates a test case as gatesim does and writes one
// self-contained HTML page with the waveforms and the circuit drawn.

#include <iostream>
#include <sstream>
#include <string>

#include "engine/simulator.h"
#include "cli/case_files.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "reports/markup_text.h"
#include "reports/schematic_layout.h"
#include "reports/trace_report.h"
#include "reports/wave_data.h"

// The page's script and style (web/wave/), built in by CMake.
extern const std::string_view kWaveScript;
extern const std::string_view kWaveStyle;

namespace {

constexpr std::string_view kProgram = "gatesim-html";

constexpr const char* kHelp =
    "Usage: gatesim-html [OPTION]... BASE\n"
    "Simulate the circuit BASE.txt with the stimulus BASE_v.txt as gatesim -fBASE\n"
    "does and write BASE.html: one page, its script and style inline, that any\n"
    "browser opens from disk. It shows the waveforms of the inputs and outputs in\n"
    "the order of gatesim's trace report (0 low, 1 high, x hatched; a time unit\n"
    "that stored several values marked, its values on hover), buses NAME[0]..\n"
    "as one row in hex, and the circuit drawn by Graphviz. Zoom, pan, a cursor\n"
    "with every row's value and a search box for names.\n"
    "\n"
    "  -m, --mode N        0: standard simulation (default); 1: the wire value is\n"
    "                      set early, as gatesim -m1\n"
    "  -o, --output FILE   write to FILE instead of BASE.html ('-' for standard output)\n"
    "      --internal      show the internal wires too, as gatesim -p2\n"
    "      --until T       simulate time units 0 to T instead of 0 to 60\n"
    "      --no-schematic  leave the circuit drawing out\n"
    "      --json          write the page's wave data alone, as JSON, to BASE.json\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a file cannot be read or written,\n"
    "or a time unit did not settle (the page then shows what was simulated and\n"
    "the message); 2 for a usage error, or an output file that is an input file of\n"
    "the run (also through a link), which is never written over.\n";

constexpr OptionRule kOptions[] = {
    {'m', "mode", 1},    {'o', "output", 1},       {0, "internal", 0}, {0, "until", 1},
    {0, "no-schematic", 0}, {0, "json", 0}, {'h', "help", 0}, {0, "version", 0},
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
  bool json = false;
  std::string output;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    if (option.longName == "internal") printFlags |= PRINT_INTERNAL;
    if (option.longName == "no-schematic") schematic = false;
    if (option.longName == "json") json = true;
    if (!parseRunOption(option, mode, until, error)) return usageError(kProgram, error, std::cerr);
    if (option.longName == "output") output = option.values.front();
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  if (output.empty()) output = base + (json ? ".json" : ".html");
  if (!runFilesApart(kProgram, RunFiles({base + ".txt", base + "_v.txt"}, {output}))) return 2;

  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);

  // Only the drawn wires are recorded.
  const DrawnWires drawn(netlist, printFlags);
  std::vector<uint8_t> wanted(netlist.indexCount());
  netlist.forEachWire([&](int32_t, int32_t index) { wanted[static_cast<size_t>(index)] = drawn.contains(index); });
  History history(netlist.indexCount());
  history.recordOnly([&](int32_t index) { return wanted[static_cast<size_t>(index)] != 0; });
  StoredSequences sequences(netlist, history, std::move(wanted));
  Simulator simulator(netlist, {mode, until, false});
  simulator.schedule(stimulus);
  std::ostringstream messages;
  const bool complete = simulator.run(sequences, std::cout, messages);
  std::cerr << messages.str();

  WaveOptions options;
  options.circuit = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  options.printFlags = printFlags;
  options.mode = mode;
  options.sequences = &sequences;
  if (!complete) options.stop = trimmed(messages.str());
  if (schematic) options.extraMembers = schematicMember(netlist, options.circuit);
  const int32_t end = reportEndTime(simulator.currentTime(), until);
  if (json) {
    writeWaveData(file.stream(), netlist, history, end, options);
  } else {
    writePage(file.stream(), options.circuit, netlist, history, end, options);
  }
  if (!file.commit(error)) return failWith(kProgram, error);
  return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
