#ifndef GATESIM_READING_CELL_MAP_READER_H
#define GATESIM_READING_CELL_MAP_READER_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/storage_cells.h"

// A cell map (BASE.cells, as reports/cell_map_writer.h writes it) as read.
struct CellMap {
  int version = 0;
  std::string writer;  // what the first line says after the version; may be empty
  // In the order of the file, each with its line; checkCellMap fills their
  // `gates`.
  std::vector<StorageCell> cells;
};

// Parses the cell map `text`, read from `fileName`, into `map`. Blank lines
// and lines starting with '#' after the first are skipped. Returns false
// after "FILE:LINE: error: ..." lines on `err`, one per malformed line (at
// most 20, then a count), each naming the token at fault; `map` then holds
// the well-formed lines. A text that is empty, holds a NUL byte, or whose
// first line is not a cell map's header is one error, at its line.
bool parseCellMap(std::string_view text, std::string_view fileName, CellMap& map,
                  std::ostream& err);

// Checks `map` against the circuit `netlist`: every wire a cell names must
// be in the circuit, the wires of its model (gates=) must be driven each by
// exactly the gate that buildStorageModel makes for its pins (inputs in
// either order, delays free), no wire may belong to two cells, and no two
// cells may share a name. Returns false after "FILE:LINE: error: cell NAME:
// ..." lines on `err` naming the wire (at most 20, then a count); fills
// each cell's `gates` when true.
bool checkCellMap(CellMap& map, const Netlist& netlist, std::string_view fileName,
                  std::ostream& err);

#endif  // GATESIM_READING_CELL_MAP_READER_H
