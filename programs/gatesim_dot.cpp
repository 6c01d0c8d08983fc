// gatesim-dot: writes the circuit of a test case as a DOT graph for
// Graphviz, the same graph that the waveform page draws.

#include <iostream>
#include <string>

#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/case_files.h"
#include "netlist/text.h"
#include "reports/dot_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-dot";

constexpr const char* kHelp =
    "Usage: gatesim-dot [OPTION]... BASE\n"
    "Read the circuit BASE.txt as gatesim -fBASE does and write it as a DOT graph\n"
    "to BASE.dot, for Graphviz (dot -Tsvg BASE.dot > BASE.svg): the named inputs on\n"
    "the left, the named outputs on the right, each gate a box labelled with its\n"
    "kind and delay, each wire an edge labelled with its name or number. With a\n"
    "cell map beside the circuit (BASE.cells, written by gatesim-import), each\n"
    "flip-flop and latch is one record in place of its gates: its input pins (D,\n"
    "C for the clock or enable, S, R, P for power-on), its name and kind, Q and\n"
    "Q\u0305.\n"
    "\n"
    "  -o, --output FILE   write to FILE instead of BASE.dot ('-' for standard output)\n"
    "      --max-edges N   write nothing for a graph of more than N edges (default\n"
    "                      1000000: some 60 MB of DOT, more than Graphviz lays out\n"
    "                      in an hour)\n"
    "      --expand-cells  draw the gates of each flip-flop and latch instead\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "The edges are counted before anything is built: a wire that several gates drive\n"
    "has an edge from each to each gate it feeds. Exit status: 0 on success; 1 when\n"
    "a file cannot be read or written, or the graph has more edges than --max-edges;\n"
    "2 for a usage error, or an output file that is an input file of the run (also\n"
    "through a link), which is never written over.\n";

constexpr int64_t kMaxEdges = 1'000'000;

constexpr OptionRule kOptions[] = {
    {'o', "output", 1}, {0, "max-edges", 1}, {0, "expand-cells", 0}, {'h', "help", 0},
    {0, "version", 0}};

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  std::string output;
  int64_t maxEdges = kMaxEdges;
  bool expandCells = false;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    if (option.longName == "output") output = option.values.front();
    if (option.longName == "expand-cells") expandCells = true;
    if (option.longName == "max-edges" && !parseNumber(option.values.front(), 0, INT64_MAX, maxEdges)) {
      return usageError(kProgram,
                        "--max-edges needs a whole number from 0 up, not '" + option.values.front() + "'",
                        std::cerr);
    }
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  if (output.empty()) output = base + ".dot";
  if (!runFilesApart(kProgram, RunFiles({base + ".txt", cellMapFileFor(base + ".txt")}, {output}))) return 2;

  Netlist netlist;
  if (!readCircuitAlone(base + ".txt", netlist, std::cerr)) return 1;
  CellMap cells;
  loadCellMap(base + ".txt", netlist, cells, std::cerr);
  const std::vector<StorageCell>* drawn = expandCells ? nullptr : &cells.cells;
  const SchematicSize size = schematicSize(netlist, drawn);
  if (size.edges > static_cast<uint64_t>(maxEdges)) {
    return failWith(kProgram, "the graph of " + printableString(base + ".txt") + " has " + std::to_string(size.edges) +
                                  " edges, more than the " + std::to_string(maxEdges) +
                                  " that --max-edges allows: nothing is written");
  }
  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);
  const std::string name = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  writeDot(file.stream(), schematicGraph(netlist, drawn), name);
  if (!file.commit(error)) return failWith(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
