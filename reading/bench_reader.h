#ifndef GATESIM_READING_BENCH_READER_H
#define GATESIM_READING_BENCH_READER_H

#include <iosfwd>
#include <string>
#include <string_view>

#include "netlist/imported_netlist.h"

// Reads an ISCAS .bench netlist: lines "INPUT(x)", "OUTPUT(y)" and
// "z = GATE(a, b, ...)" with GATE one of AND, OR, NAND, NOR, XOR, XNOR of
// one or more inputs, NOT, BUFF/BUF or DFF of one (a rising-edge flip-flop
// on the netlist's common clock, as ISCAS-89 has), in any case and with any
// blanks between the parts; "#" starts a comment. The netlist is named after
// the file. Returns false after a "FILE:LINE: error: ..." message on `err`
// naming the token for the first malformed line, an unknown gate or a
// signal defined twice; a second OUTPUT line for a signal is a warning.
bool readBenchFile(const std::string& fileName, ImportedNetlist& netlist, std::ostream& err);

// The same for a netlist already in memory; `fileName` names it.
bool parseBench(std::string_view text, std::string_view fileName, ImportedNetlist& netlist,
                std::ostream& err);

#endif  // GATESIM_READING_BENCH_READER_H
