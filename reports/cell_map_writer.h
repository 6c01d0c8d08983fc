#ifndef GATESIM_REPORTS_CELL_MAP_WRITER_H
#define GATESIM_REPORTS_CELL_MAP_WRITER_H

#include <iosfwd>
#include <span>
#include <string_view>

#include "netlist/storage_cells.h"

// The cell map, BASE.cells: the flip-flops and latches of a circuit, one a
// line, for the programs that read BASE.txt (reading/cell_map_reader.h
// reads it back). Its first line is "# gatesim cell map, version 1, written
// by WRITER"; a second comment line names the fields; then per cell:
//   NAME KIND EDGE d=W clock=W [set=W:LEVEL] [reset=W:LEVEL]
//        [init=V power_on=W] q=W qn=W gates=LIST
// KIND is flipflop or latch; EDGE rising or falling for a flip-flop, high or
// low (the level at which it is open) for a latch, whose clock is written
// enable=W. LEVEL is high or low, the level at which the set or reset acts;
// init gives the value (0 or 1) that the power-on input W sets. LIST holds
// the output wires of the model's gates, q's first, as numbers and ranges
// A-B separated by commas. NAME is a clean token.
void writeCellMap(std::span<const StorageCell> cells, std::string_view writer, std::ostream& out);

// The version of the format that writeCellMap writes.
constexpr int kCellMapVersion = 1;

#endif  // GATESIM_REPORTS_CELL_MAP_WRITER_H
