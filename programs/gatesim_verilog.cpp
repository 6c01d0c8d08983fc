// gatesim-verilog: writes a test case as Verilog, a module for the circuit
// and a testbench for its stimulus.

#include <algorithm>
#include <iostream>
#include <string>

#include "netlist/text.h"
#include "cli/case_files.h"
#include "cli/cell_map.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "reports/verilog_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-verilog";

constexpr const char* kHelp =
    "Usage: gatesim-verilog [OPTION]... BASE\n"
    "Write the circuit BASE.txt and its stimulus BASE_v.txt as Verilog to BASE.v:\n"
    "a module for the circuit, one always block per gate with its delay kept as a\n"
    "transport delay, and a testbench that applies the stimulus, dumps the wires\n"
    "and finishes after time unit 60. Verilog time t (1 ns) is time unit t.\n"
    "Run it with:  iverilog -o BASE.vvp BASE.v && vvp BASE.vvp\n"
    "The testbench dumps to the output file's name without its folders and its\n"
    "extension, and .vcd: BASE.vcd for BASE.v (and for standard output),\n"
    "other.vcd for -o other.v (a byte of the name that is no printable ASCII,\n"
    "which vvp cannot open, as _xHH).\n"
    "\n"
    "  -o, --output FILE   write to FILE instead of BASE.v ('-' for standard output)\n"
    "      --vcd FILE      the file the testbench dumps to, as vvp opens it (a name\n"
    "                      of printable ASCII)\n"
    "      --until T       finish after time unit T instead of 60\n"
    "      --dump WHAT     what the testbench dumps: all (every wire, the default),\n"
    "                      outputs (the named outputs) or none\n"
    "      --style STYLE   inline: every gate an always block of the circuit module;\n"
    "                      instances: every gate an instance of a one-gate module,\n"
    "                      which Icarus compiles much faster for big circuits.\n"
    "                      The default is inline up to 10000 gates, instances above\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "An existing file is replaced only when gatesim-verilog wrote it (its first\n"
    "line says so) or it is empty: BASE.v may be the Verilog that BASE.txt was\n"
    "imported from.\n"
    "\n"
    "Exit status: 0 when the file was written; 1 when a file cannot be read or\n"
    "written; 2 for a usage error, an output file that is an input file of the\n"
    "run (also through a link) or a file that gatesim-verilog did not write, which\n"
    "are never written over.\n";

// How the files it writes begin (the header below): it replaces no file
// that does not.
constexpr std::string_view kFirstLine = "// Written by gatesim-verilog (gatesim) ";

constexpr OptionRule kOptions[] = {
    {'o', "output", 1}, {0, "vcd", 1},    {0, "until", 1},   {0, "dump", 1},
    {0, "style", 1},    {'h', "help", 0}, {0, "version", 0},
};

// vvp opens a dump file only under a name of printable ASCII.
bool vvpCanOpen(std::string_view fileName) {
  return std::all_of(fileName.begin(), fileName.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The dump file named after the Verilog file: its name without folders and
// without its extension, and ".vcd"; a byte that vvp cannot open written as
// _xHH.
std::string dumpFileFor(std::string_view verilogFile) {
  std::string name = fileNameOf(verilogFile);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  std::string dumpFile;
  appendHexEscaped(dumpFile, name, "_x",
                   [](unsigned char byte) { return byte >= 0x20 && byte < 0x7f; });
  return dumpFile + ".vcd";
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  VerilogOptions options;
  std::string output;
  std::string style;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    const std::string& value = option.values.front();
    if (option.longName == "until" && !parseUntil(value, options.endTime, error)) {
      return usageError(kProgram, error, std::cerr);
    }
    if (option.longName == "output") output = value;
    if (option.longName == "vcd") options.dumpFile = value;
    if (option.longName == "style") {
      if (value != "inline" && value != "instances") {
        return usageError(kProgram, "--style takes inline or instances, not '" + value + "'",
                          std::cerr);
      }
      style = value;
    }
    if (option.longName == "dump") {
      if (value == "all") {
        options.dump = VerilogDump::ALL;
      } else if (value == "outputs") {
        options.dump = VerilogDump::OUTPUTS;
      } else if (value == "none") {
        options.dump = VerilogDump::NONE;
      } else {
        return usageError(kProgram, "--dump takes all, outputs or none, not '" + value + "'",
                          std::cerr);
      }
    }
  }
  if (parsed.operands.size() != 1) {
    return usageError(kProgram, parsed.operands.empty() ? "missing BASE" : "too many operands",
                      std::cerr);
  }
  const std::string& base = parsed.operands.front();
  if (output.empty()) output = base + ".v";
  if (!vvpCanOpen(options.dumpFile)) {
    std::string shown;
    appendPrintable(shown, options.dumpFile);
    return usageError(kProgram,
                      "--vcd '" + shown + "': vvp opens only a file name of printable ASCII",
                      std::cerr);
  }

  const RunFiles files({base + ".txt", base + "_v.txt", cellMapFileFor(base + ".txt")}, {output});
  if (!runFilesApart(kProgram, files)) return 2;
  // BASE.v may be the Verilog that BASE.txt was imported from.
  if (output != "-" && !onlyReplacesOwnFile(output, kFirstLine)) {
    failWith(kProgram, "will not replace '" + printableString(output) +
                           "': its first line does not say that gatesim-verilog wrote it; "
                           "write to another file with -o FILE, or remove it first");
    return 2;
  }
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  CellMap cells;
  loadCellMap(base + ".txt", netlist, cells, std::cerr);
  OutputFile file;
  if (!file.open(output, error)) {
    return failWith(kProgram, error);
  }
  options.moduleName = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  options.style = style.empty()          ? defaultVerilogStyle(netlist.gates().size())
                  : style == "instances" ? VerilogStyle::INSTANCES
                                         : VerilogStyle::INLINE;
  if (options.dumpFile.empty()) {
    options.dumpFile = dumpFileFor(output == "-" ? base + ".v" : output);
  }
  options.header = "Written by " + versionLine(kProgram) + " from " + fileNameOf(base) +
                   ".txt and " + fileNameOf(base) + "_v.txt";
  writeVerilog(netlist, stimulus, options, file.stream());
  if (!file.commit(error)) {
    return failWith(kProgram, error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
