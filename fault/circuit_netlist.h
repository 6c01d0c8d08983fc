#ifndef GATESIM_FAULT_CIRCUIT_NETLIST_H
#define GATESIM_FAULT_CIRCUIT_NETLIST_H

#include <iosfwd>
#include <span>
#include <string_view>

#include "netlist/imported_netlist.h"
#include "netlist/netlist.h"
#include "reading/circuit_reader.h"

// A gatesim circuit as an imported netlist, so that its faults sit on its
// own wires: a named wire is its name (the INPUT or OUTPUT line that made
// it), an internal one its number (with '_' appended while that is another
// wire's name). Inputs and outputs keep the order of their lines; each gate
// is one gate, an AND or OR whose two inputs are one wire a buffer, a NAND
// or NOR such an inverter. `statements` are the reader's, for the lines.
// Returns false after "FILE:LINE: error: ..." on `err` for a wire that two
// gates drive or a gate that drives an input.
bool importCircuit(const Netlist& circuit, std::span<const CircuitStatement> statements,
                   std::string_view fileName, ImportedNetlist& imported, std::ostream& err);

#endif  // GATESIM_FAULT_CIRCUIT_NETLIST_H
