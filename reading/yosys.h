#ifndef GATESIM_READING_YOSYS_H
#define GATESIM_READING_YOSYS_H

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// Synthesis of Verilog through Yosys into a BLIF netlist that gatesim-import
// reads: the hierarchy flattened, flip-flops and latches mapped to the cells
// the BLIF reader knows, the logic to AND, NAND, OR, NOR, XOR and XNOR.

struct YosysJob {
  std::vector<std::string> sources;  // the Verilog files, in order
  std::string top;                   // the top module; empty: Yosys finds it
  std::string blif;                  // the BLIF file to write
};

// The file name `name` cannot be written in a Yosys script, and why (a
// double quote, a blank at its start, a control byte...); empty when it can,
// quoted in double quotes.
std::string unquotableReason(std::string_view name);

// True when `name` is a plain Verilog identifier (a letter or '_', then
// letters, digits, '_' and '$'), which a Yosys script takes as it is.
bool isPlainIdentifier(std::string_view name);

// The script for `job`, one command a line. REQUIRES: unquotableReason is
// empty for every file name, and the top module's name is empty or a plain
// identifier.
std::string yosysScript(const YosysJob& job);

// Runs `yosys` (a path, or a name looked up on PATH) on the script file
// `scriptFile` with an argument vector, never a shell, its output captured
// in `logFile`. True when it ran and succeeded; otherwise writes to `err`
// one line "<program>: ..." for a Yosys that cannot be started (what to
// install), or Yosys's own error message, and returns false. On success,
// copies Yosys's warnings to `err`.
bool runYosys(const std::string& yosys, const std::string& scriptFile, const std::string& logFile,
              std::ostream& err, std::string_view program = "gatesim-import");

#endif  // GATESIM_READING_YOSYS_H
