#ifndef GATESIM_READING_YOSYS_H
#define GATESIM_READING_YOSYS_H

#include <sys/types.h>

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

// The name under which read_verilog opens exactly the file `name`: Yosys
// expands the glob characters '*', '?' and '[' in the names it reads (so
// "[a].v" would read a.v, "x*.v" every match) and rewrites a leading "+/"
// (its own share folder) and "~/" (the home folder). Each glob character
// gets a backslash, and a relative name that starts with '+' or '~' gets
// "./" in front. REQUIRES: unquotableReason(name) is empty.
std::string yosysLiteralName(std::string_view name);

// True when `name` is a plain Verilog identifier (a letter or '_', then
// letters, digits, '_' and '$'), which a Yosys script takes as it is.
bool isPlainIdentifier(std::string_view name);

// The script for `job`, one command a line. REQUIRES: unquotableReason is
// empty for every file name, and the top module's name is empty or a plain
// identifier.
std::string yosysScript(const YosysJob& job);

// Told of the process that runYosys starts, so that a program stopped by a
// signal can end it: starting() just before it starts, started() with its
// pid (-1 when it could not start), ended() once it was waited for.
class ChildWatch {
 public:
  virtual ~ChildWatch() = default;
  virtual void starting() {}
  virtual void started(pid_t /*pid*/) {}
  virtual void ended(pid_t /*pid*/) {}
};

// Runs `yosys` (a path, or a name looked up on PATH) on the script file
// `scriptFile` with an argument vector, never a shell, its output captured
// in `logFile`, in a process group of its own (so that the programs it
// starts can be ended with it) and with TMPDIR set to `temporaryFolder`,
// where it makes its own temporary folders. True when it ran and succeeded,
// with its log in `log`; otherwise writes to `err` one line "<program>: ..."
// for a Yosys that cannot be started (what to install), or Yosys's own error
// message, and returns false.
bool runYosys(const std::string& yosys, const std::string& scriptFile, const std::string& logFile,
              const std::string& temporaryFolder, std::ostream& err, std::string& log,
              std::string_view program = "gatesim-import", ChildWatch* watch = nullptr);

// Reads the log of a synthesis that succeeded for what gatesim's gates
// cannot hold, which Yosys passes with a warning only: a hierarchical
// reference (Yosys makes a new wire of its name), a high-impedance value z
// (Yosys drops it), a wire with two drivers (Yosys keeps one), a wire that
// is read but never driven (Yosys takes any value for it), and a register
// with an asynchronous load and a synchronous reset (Yosys drops the reset,
// with a note only). Writes one "FILE:LINE: error: ..." line for each,
// FILE:LINE where the log names a place, else `designFile` alone, and every
// other warning once, as "yosys: " and its line. True when there is none.
bool reviewYosysLog(std::string_view log, std::string_view designFile, std::ostream& err);

#endif  // GATESIM_READING_YOSYS_H
