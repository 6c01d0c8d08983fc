#ifndef GATESIM_FAULT_CIRCUIT_NETLIST_H
#define GATESIM_FAULT_CIRCUIT_NETLIST_H

#include <iosfwd>
#include <span>
#include <string_view>

#include "netlist/imported_netlist.h"
#include "netlist/netlist.h"
#include "netlist/storage_cells.h"
#include "reading/circuit_reader.h"

// A gatesim circuit as an imported netlist, so that its faults sit on its
// own wires: a named wire is its name (the INPUT or OUTPUT line that made
// it), the Q wire of a cell of `cells` (its cell map, checked against the
// circuit) the cell's name, any other internal wire its number (with '_'
// appended while that is another wire's name). Inputs and outputs keep the
// order of their lines; each gate is one gate, an AND or OR whose two
// inputs are one wire a buffer, a NAND or NOR such an inverter. Each cell's
// model becomes one flip-flop or latch where the model's first gate stands,
// and a power-on input (with its inverter) that only starts cells is left
// out: the cell starts at its init value. A cell's Qn, when read outside its
// model, is an inverter of Q. `statements` are the reader's, for the lines.
// Returns false after "FILE:LINE: error: ..." on `err` for a wire that two
// gates drive, a gate that drives an input, or a gate outside a model that
// reads a wire inside it (other than Q and Qn).
bool importCircuit(const Netlist& circuit, std::span<const CircuitStatement> statements,
                   std::span<const StorageCell> cells, std::string_view fileName,
                   ImportedNetlist& imported, std::ostream& err);

#endif  // GATESIM_FAULT_CIRCUIT_NETLIST_H
