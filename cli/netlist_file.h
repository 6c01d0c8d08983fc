#ifndef GATESIM_CLI_NETLIST_FILE_H
#define GATESIM_CLI_NETLIST_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "netlist/imported_netlist.h"

// The netlist files that gatesim-import and gatesim-fault read: ISCAS
// .bench, BLIF, and Verilog through Yosys.

enum class NetlistFormat { BENCH, BLIF, VERILOG, UNKNOWN };

// The format that the extension of `fileName` names, in any case.
NetlistFormat netlistFormatOf(std::string_view fileName);

// True when every operand is a Verilog file whose name a Yosys script can
// hold, and `top` is empty or a plain module name; else false with `error`.
bool verilogOperandsFit(const std::vector<std::string>& operands, const std::string& top,
                        std::string& error);

// Synthesises `sources` with Yosys (`yosys`, a path or a name on PATH) into
// a BLIF file in a temporary folder of its own, removed afterwards, and
// reads it into `imported`, messages naming it `shownName` and starting with
// `program`. Returns 0, or the exit status after a message on standard
// error: 1 when the temporary folder cannot be made or written, 2 when
// Yosys fails or cannot be run or its netlist cannot be read.
int readVerilogNetlist(std::string_view program, const std::vector<std::string>& sources,
                       const std::string& top, const std::string& yosys,
                       std::string_view shownName, ImportedNetlist& imported);

#endif  // GATESIM_CLI_NETLIST_FILE_H
