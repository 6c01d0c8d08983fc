// libFuzzer harness for the reader of tables of expected values.
//
// Input format: the first byte sets the end of the run (its value, 0 to
// 255); the rest is a circuit description up to the first "%%" and the
// table after it. An input whose circuit does not read is skipped.
//
// Every table the reader accepts must keep its invariants: at least one
// row; columns that each name a wire of the circuit, by a name of its input
// or output maps or as "wire:N" for that wire's number; one value per column
// of each row, each 0, 1, x or don't care; rows in file order, with their
// times within the run. A refused table leaves one message, naming the
// file.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "reading/circuit_reader.h"
#include "reading/expected_table.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t endTime = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t separator = rest.find("%%");
  if (separator == std::string_view::npos) return 0;
  Netlist netlist;
  std::ostringstream circuitMessages;
  if (!parseCircuit(rest.substr(0, separator), "f.txt", netlist, circuitMessages)) return 0;
  const std::string_view text = rest.substr(separator + 2);

  ExpectedTable table;
  std::ostringstream err;
  const bool ok = parseExpectedTable(text, "f.expected", netlist, endTime, table, err);
  checkMessages(err.str(), {}, ok ? "" : "Error:  f.expected:");
  if (!ok) return 0;
  FUZZ_CHECK(!table.rows.empty(), "a table has a row");
  FUZZ_CHECK(table.values.size() == table.rows.size() * table.columns.size(), "one value per cell");
  for (const ExpectedColumn& column : table.columns) {
    FUZZ_CHECK(netlist.hasWire(column.wire), "a column names a wire of the circuit");
    const auto input = netlist.inputs().find(column.name);
    const auto output = netlist.outputs().find(column.name);
    const bool mapped = (input != netlist.inputs().end() && input->second == column.wire) ||
                        (output != netlist.outputs().end() && output->second == column.wire);
    FUZZ_CHECK(mapped || column.name == "wire:" + std::to_string(column.wire),
               "a column is a mapped name of its wire or wire:N");
  }
  int64_t line = 0;
  for (const ExpectedRow& row : table.rows) {
    FUZZ_CHECK(row.line > line, "rows in file order, on lines of their own");
    line = row.line;
    FUZZ_CHECK(row.time >= 0 && row.time <= endTime, "a row's time lies within the run");
  }
  for (const int8_t value : table.values) {
    FUZZ_CHECK(value == LOW || value == HIGH || value == UNDEFINED || value == DONT_CARE,
               "a value is 0, 1, x or don't care");
  }
  return 0;
}
