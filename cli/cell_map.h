#ifndef GATESIM_CLI_CELL_MAP_H
#define GATESIM_CLI_CELL_MAP_H

#include <iosfwd>
#include <string>

#include "netlist/netlist.h"
#include "reading/cell_map_reader.h"

// The cell map beside a circuit description: BASE.cells for BASE.txt (a
// name without .txt takes .cells after it).
std::string cellMapFileFor(const std::string& circuitFile);

// Reads the cell map beside `circuitFile`, for the circuit `netlist` read
// from it, into `map`. True when there is one and it is good: read, well
// formed and matching the circuit. A missing cell map is no cells, and no
// message; any other failure leaves `map` empty after the reader's
// messages on `err` and one note, "FILE: note: running without cell
// information".
bool loadCellMap(const std::string& circuitFile, const Netlist& netlist, CellMap& map,
                 std::ostream& err);

#endif  // GATESIM_CLI_CELL_MAP_H
