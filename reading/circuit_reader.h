#ifndef GATESIM_READING_CIRCUIT_READER_H
#define GATESIM_READING_CIRCUIT_READER_H

#include <iosfwd>
#include <string>
#include <string_view>

#include "netlist/netlist.h"

// Reads the circuit description file `fileName` into `netlist` and finishes
// it. Returns false, after a message on `err`, when the file cannot be read
// ("Error opening file <fileName>") or a statement in it is malformed; an
// unrecognised keyword is reported on `err` and reading goes on with the
// next token.
bool readCircuitFile(const std::string& fileName, Netlist& netlist, std::ostream& err);

// The same for a description already in memory; `fileName` names it in
// messages.
bool parseCircuit(std::string_view text, std::string_view fileName, Netlist& netlist,
                  std::ostream& err);

#endif  // GATESIM_READING_CIRCUIT_READER_H
