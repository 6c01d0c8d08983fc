// Writes the cell map of a circuit.

#include "reports/cell_map_writer.h"

#include <ostream>
#include <string>

#include "netlist/imported_netlist.h"

namespace {

void appendNumber(std::string& line, int64_t number) { line += std::to_string(number); }

void appendField(std::string& line, std::string_view key, int32_t wire) {
  line.append(" ").append(key).append("=");
  appendNumber(line, wire);
}

// The wires as numbers and ranges of consecutive ones.
void appendWires(std::string& line, std::span<const int32_t> wires) {
  for (size_t i = 0; i < wires.size();) {
    size_t end = i + 1;
    while (end < wires.size() && wires[end] == wires[end - 1] + 1) ++end;
    if (i > 0) line += ',';
    appendNumber(line, wires[i]);
    if (end - i > 1) {
      line += '-';
      appendNumber(line, wires[end - 1]);
    }
    i = end;
  }
}

}  // namespace

void writeCellMap(std::span<const StorageCell> cells, std::string_view writer, std::ostream& out) {
  std::string text;
  text.append("# gatesim cell map, version ")
      .append(std::to_string(kCellMapVersion))
      .append(", written by ")
      .append(writer)
      .append(
          "\n# NAME KIND EDGE d=D clock=C|enable=E [set=S:LEVEL] [reset=R:LEVEL] "
          "[init=V power_on=P] q=Q qn=QN gates=WIRES\n");
  for (const StorageCell& cell : cells) {
    text.append(cell.name.empty() ? std::string_view("_") : std::string_view(cell.name));
    text.append(" ").append(cellKindName(cell.kind)).append(" ").append(cellEdgeName(cell));
    appendField(text, "d", cell.d);
    appendField(text, cell.kind == CellKind::LATCH ? "enable" : "clock", cell.clock);
    if (cell.hasSet()) {
      appendField(text, "set", cell.set);
      text.append((cell.flags & storage::SET_LOW) ? ":low" : ":high");
    }
    if (cell.hasReset()) {
      appendField(text, "reset", cell.reset);
      text.append((cell.flags & storage::RESET_LOW) ? ":low" : ":high");
    }
    if (cell.init == 0 || cell.init == 1) {
      text.append(" init=").push_back(static_cast<char>('0' + cell.init));
      appendField(text, "power_on", cell.powerOn);
    }
    appendField(text, "q", cell.q);
    appendField(text, "qn", cell.qn);
    text.append(" gates=");
    appendWires(text, cell.wires);
    text += '\n';
    if (text.size() >= (1 << 16)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
