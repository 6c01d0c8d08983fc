// gatesim-dot: writes the circuit of a test case as a DOT graph for
// Graphviz, the same graph that the waveform page draws.

#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/case_files.h"
#include "reports/dot_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-dot";

constexpr const char* kHelp =
    "Usage: gatesim-dot [OPTION]... BASE\n"
    "Read the circuit BASE.txt as gatesim -fBASE does and write it as a DOT graph\n"
    "to BASE.dot, for Graphviz (dot -Tsvg BASE.dot > BASE.svg): the named inputs on\n"
    "the left, the named outputs on the right, each gate a box labelled with its\n"
    "kind and delay, each wire an edge labelled with its name or number.\n"
    "\n"
    "  -o, --output FILE   write to FILE instead of BASE.dot ('-' for standard output)\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when a file cannot be read or written; 2 for a\n"
    "usage error, or an output file that is an input file of the run (also through\n"
    "a link), which is never written over.\n";

constexpr OptionRule kOptions[] = {{'o', "output", 1}, {'h', "help", 0}, {0, "version", 0}};

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  std::string output;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    if (option.longName == "output") output = option.values.front();
  }
  std::string base;
  if (!singleBase(parsed, base, error)) return usageError(kProgram, error, std::cerr);
  if (output.empty()) output = base + ".dot";
  if (!runFilesApart(kProgram, RunFiles({base + ".txt"}, {output}))) return 2;

  Netlist netlist;
  if (!readCircuitAlone(base + ".txt", netlist, std::cerr)) return 1;
  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);
  const std::string name = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  writeDot(file.stream(), schematicGraph(netlist), name);
  if (!file.commit(error)) return failWith(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
