// A gatesim circuit description as an imported netlist, its flip-flops and
// latches as the cells of its cell map.

#include "fault/circuit_netlist.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_set>

#include "netlist/text.h"

namespace {

// What the cell map says of the circuit's wires and gates.
struct CellUse {
  std::vector<int32_t> cellOfGate;  // by gate: the cell whose model it is, -1 for none
  std::vector<int32_t> cellOfWire;  // by wire: the cell whose model drives it, -1 for none
  std::vector<uint8_t> powerOn;     // by wire: 1 for a power-on input
  std::vector<uint8_t> readOutside; // by wire: read by a gate outside the models or an output
  std::vector<uint8_t> needsQn;     // by cell: its Qn is read outside its model
};

// Finds where the cells' models are and checks that nothing outside a model
// reads its inner wires (Q and Qn aside). False after a message.
bool useCells(const Netlist& circuit, std::span<const CircuitStatement> statements,
              std::span<const StorageCell> cells, std::string_view fileName, CellUse& use,
              std::ostream& err) {
  const std::span<const Gate> gates = circuit.gates();
  use.cellOfGate.assign(gates.size(), -1);
  use.cellOfWire.assign(circuit.slotCount(), -1);
  use.powerOn.assign(circuit.slotCount(), 0);
  use.readOutside.assign(circuit.slotCount(), 0);
  use.needsQn.assign(cells.size(), 0);
  for (size_t c = 0; c < cells.size(); ++c) {
    for (const uint32_t g : cells[c].gates) use.cellOfGate[g] = static_cast<int32_t>(c);
    for (const int32_t w : cells[c].wires) use.cellOfWire[static_cast<size_t>(w)] = static_cast<int32_t>(c);
    if (cells[c].powerOn >= 0) use.powerOn[static_cast<size_t>(cells[c].powerOn)] = 1;
  }
  const auto read = [&](int32_t wire, int64_t line) {
    if (wire < 0) return true;
    use.readOutside[static_cast<size_t>(wire)] = 1;
    const int32_t c = use.cellOfWire[static_cast<size_t>(wire)];
    if (c < 0) return true;
    const StorageCell& cell = cells[static_cast<size_t>(c)];
    if (wire == cell.q) return true;
    if (wire == cell.qn) {
      use.needsQn[static_cast<size_t>(c)] = 1;
      return true;
    }
    err << fileName << ':' << line << ": error: wire " << wire << " is inside the model of the "
        << cellKindName(cell.kind) << " '" << printable(cell.name)
        << "' of the cell map, but read outside it: the cell cannot stand for its model\n";
    return false;
  };
  // The inverter of a power-on input counts as reading it only when
  // something outside the models reads the inverter.
  const auto powerOnInverter = [&](const Gate& gate) {
    return gate.type == NOT && use.powerOn[static_cast<size_t>(gate.in1)] != 0;
  };
  for (const CircuitStatement& statement : statements) {
    if (statement.kind == CircuitStatement::Kind::Output) {
      if (!read(statement.wire, statement.line)) return false;
    } else if (statement.kind == CircuitStatement::Kind::Gate &&
               use.cellOfGate[statement.gate] < 0 && !powerOnInverter(gates[statement.gate])) {
      const Gate& gate = gates[statement.gate];
      if (!read(gate.in1, statement.line) || !read(gate.in2, statement.line)) return false;
    }
  }
  for (const Gate& gate : gates) {
    if (powerOnInverter(gate) && use.readOutside[static_cast<size_t>(gate.out)] != 0) {
      use.readOutside[static_cast<size_t>(gate.in1)] = 1;
    }
  }
  // A cell's pins are read outside its model too (another cell's Qn, its
  // own for a toggle); they are named at the line of the model's first gate.
  std::vector<int64_t> lineOfGate(gates.size(), 0);
  for (const CircuitStatement& statement : statements) {
    if (statement.kind == CircuitStatement::Kind::Gate) lineOfGate[statement.gate] = statement.line;
  }
  for (const StorageCell& cell : cells) {
    int64_t line = INT64_MAX;
    for (const uint32_t g : cell.gates) line = std::min(line, lineOfGate[g]);
    for (const int32_t pin : {cell.d, cell.clock, cell.set, cell.reset}) {
      if (!read(pin, line)) return false;
    }
  }
  return true;
}

}  // namespace

bool importCircuit(const Netlist& circuit, std::span<const CircuitStatement> statements,
                   std::span<const StorageCell> cells, std::string_view fileName,
                   ImportedNetlist& imported, std::ostream& err) {
  imported.setName(circuit.name().empty() ? nameFromFileName(fileName) : circuit.name());
  CellUse use;
  if (!useCells(circuit, statements, cells, fileName, use, err)) return false;
  // A power-on input and its inverter go with the cells that they start,
  // when nothing else reads them.
  const auto startsCellsOnly = [&](const CircuitStatement& statement) {
    if (statement.kind == CircuitStatement::Kind::Input) {
      return use.powerOn[static_cast<size_t>(statement.wire)] != 0 &&
             use.readOutside[static_cast<size_t>(statement.wire)] == 0;
    }
    const Gate& gate = circuit.gates()[statement.gate];
    return gate.type == NOT && use.powerOn[static_cast<size_t>(gate.in1)] != 0 &&
           use.readOutside[static_cast<size_t>(gate.out)] == 0;
  };
  // Names first, so that a number never takes a name: the named wires', then
  // the cells' for the Q wires without one.
  std::unordered_set<std::string> names;
  circuit.forEachWire([&](int32_t number, int32_t) {
    if (!circuit.isInternal(number)) names.emplace(circuit.wireName(number));
  });
  std::vector<std::string> cellNames(circuit.slotCount());
  for (const StorageCell& cell : cells) {
    if (!circuit.isInternal(cell.q)) continue;
    std::string name = cell.name;
    while (names.count(name) != 0) name += '_';
    names.insert(name);
    cellNames[static_cast<size_t>(cell.q)] = name;
  }
  std::vector<int32_t> signal(circuit.slotCount(), -1);
  const auto signalOf = [&](int32_t number) {
    int32_t& s = signal[static_cast<size_t>(number)];
    if (s >= 0) return s;
    if (!circuit.isInternal(number)) return s = imported.signal(circuit.wireName(number));
    if (!cellNames[static_cast<size_t>(number)].empty()) {
      return s = imported.signal(cellNames[static_cast<size_t>(number)]);
    }
    std::string name = std::to_string(number);
    while (names.count(name) != 0) name += '_';
    return s = imported.signal(name);
  };
  for (const CircuitStatement& statement : statements) {
    if (statement.kind == CircuitStatement::Kind::Input) {
      if (!startsCellsOnly(statement)) imported.addInput(signalOf(statement.wire), statement.line);
    } else if (statement.kind == CircuitStatement::Kind::Output) {
      imported.addOutput(signalOf(statement.wire), statement.line);
    }
  }
  const auto driven = [&](int32_t out, int64_t line, ImportedKind kind) {
    const int32_t s = signalOf(out);
    if (imported.addGate(kind, s, line)) return true;
    const bool input = imported.driver(s) == ImportedNetlist::PRIMARY_INPUT;
    err << fileName << ':' << line << ": error: wire " << out << " ('"
        << printable(imported.signalName(s)) << "') "
        << (input ? "is an input, which no gate may drive"
                  : "has a second driver: line " + std::to_string(imported.definitionLine(s)) +
                        " drives it already")
        << "\n";
    return false;
  };
  std::vector<uint8_t> emitted(cells.size(), 0);
  for (const CircuitStatement& statement : statements) {
    if (statement.kind != CircuitStatement::Kind::Gate) continue;
    const int32_t c = use.cellOfGate[statement.gate];
    if (c >= 0) {
      // The cell, where its model's first gate stands.
      const StorageCell& cell = cells[static_cast<size_t>(c)];
      if (emitted[static_cast<size_t>(c)]++ != 0) continue;
      if (!driven(cell.q, statement.line,
                  cell.kind == CellKind::FLIPFLOP ? ImportedKind::FLIPFLOP : ImportedKind::LATCH)) {
        return false;
      }
      for (const int32_t pin : {cell.d, cell.clock, cell.set, cell.reset}) {
        if (pin >= 0) imported.addGateInput(signalOf(pin));
      }
      imported.setStorage(cell.flags, cell.init);
      if (use.needsQn[static_cast<size_t>(c)]) {
        if (!driven(cell.qn, statement.line, ImportedKind::NOT)) return false;
        imported.addGateInput(signalOf(cell.q));
      }
      continue;
    }
    if (startsCellsOnly(statement)) continue;
    const Gate& gate = circuit.gates()[statement.gate];
    const bool same = gate.in2 == gate.in1;
    ImportedKind kind = ImportedKind::NOT;
    switch (gate.type) {
      case AND: kind = same ? ImportedKind::BUFFER : ImportedKind::AND; break;
      case OR: kind = same ? ImportedKind::BUFFER : ImportedKind::OR; break;
      case NAND: kind = same ? ImportedKind::NOT : ImportedKind::NAND; break;
      case NOR: kind = same ? ImportedKind::NOT : ImportedKind::NOR; break;
      case XOR: kind = ImportedKind::XOR; break;
      case XNOR: kind = ImportedKind::XNOR; break;
      default: kind = ImportedKind::NOT; break;
    }
    if (!driven(gate.out, statement.line, kind)) return false;
    imported.addGateInput(signalOf(gate.in1));
    // An XOR or XNOR of one wire twice is a constant, with two inputs.
    if (gate.type != NOT && (!same || kind == ImportedKind::XOR || kind == ImportedKind::XNOR)) {
      imported.addGateInput(signalOf(gate.in2));
    }
  }
  return true;
}
