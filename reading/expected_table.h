#ifndef GATESIM_READING_EXPECTED_TABLE_H
#define GATESIM_READING_EXPECTED_TABLE_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/types.h"

// A table of expected values: a header line "time NAME...", then rows of a
// time unit and one value per column. '#' starts a comment that runs to the
// end of its line; blank lines are skipped. A column is a named input or
// output of the circuit, or "wire:N" for the wire numbered N.

// The value a row gives for "-": the check is left out.
constexpr LogicValue DONT_CARE = -1;

struct ExpectedColumn {
  std::string name;  // as the header writes it
  int32_t wire;

  bool operator==(const ExpectedColumn&) const = default;
};

struct ExpectedRow {
  int64_t line;  // counted from 1
  int32_t time;

  bool operator==(const ExpectedRow&) const = default;
};

struct ExpectedTable {
  std::vector<ExpectedColumn> columns;  // in header order
  std::vector<ExpectedRow> rows;        // in file order
  // LOW, HIGH, UNDEFINED or DONT_CARE for each column of each row, row after
  // row.
  std::vector<int8_t> values;

  LogicValue value(size_t row, size_t column) const {
    return values[row * columns.size() + column];
  }
};

// Reads the table in `text` for the wires of `netlist` and a run that ends at
// time unit `endTime`, replacing what `table` held. Returns false, after an
// "Error:  FILE:LINE: ..." message on `err` that names the offending token,
// when the header or a row is malformed, a column names no wire, a time lies
// beyond `endTime`, or the table has no row. `fileName` names the text in
// messages.
bool parseExpectedTable(std::string_view text, std::string_view fileName, const Netlist& netlist,
                        int32_t endTime, ExpectedTable& table, std::ostream& err);

// The same for a table shared by many circuits, read for one of them: a
// column that names no wire of `netlist` is not an error but gets the wire
// -1, and its index goes into `missing`.
bool parseExpectedTableFor(std::string_view text, std::string_view fileName, const Netlist& netlist,
                           int32_t endTime, ExpectedTable& table, std::vector<size_t>& missing,
                           std::ostream& err);

// The same without a circuit: every column name of the right form is taken,
// with the wire -1. For a table shared by many circuits, read before any of
// them.
bool parseExpectedTableLayout(std::string_view text, std::string_view fileName, int32_t endTime,
                              ExpectedTable& table, std::ostream& err);

// The same for the file `fileName`; false, after "Error opening file
// <fileName>", when it cannot be read.
bool readExpectedTableFile(const std::string& fileName, const Netlist& netlist, int32_t endTime,
                           ExpectedTable& table, std::ostream& err);

#endif  // GATESIM_READING_EXPECTED_TABLE_H
