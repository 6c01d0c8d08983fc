// A gatesim circuit description as an imported netlist.

#include "fault/circuit_netlist.h"

#include <ostream>
#include <string>
#include <unordered_set>

#include "netlist/text.h"

bool importCircuit(const Netlist& circuit, std::span<const CircuitStatement> statements,
                   std::string_view fileName, ImportedNetlist& imported, std::ostream& err) {
  imported.setName(circuit.name().empty() ? nameFromFileName(fileName) : circuit.name());
  // Names first, so that a number never takes a name.
  std::unordered_set<std::string> names;
  circuit.forEachWire([&](int32_t number, int32_t) {
    if (!circuit.isInternal(number)) names.emplace(circuit.wireName(number));
  });
  std::vector<int32_t> signal(circuit.slotCount(), -1);
  const auto signalOf = [&](int32_t number) {
    int32_t& s = signal[static_cast<size_t>(number)];
    if (s >= 0) return s;
    if (!circuit.isInternal(number)) return s = imported.signal(circuit.wireName(number));
    std::string name = std::to_string(number);
    while (names.count(name) != 0) name += '_';
    return s = imported.signal(name);
  };
  for (const CircuitStatement& statement : statements) {
    if (statement.kind == CircuitStatement::Kind::Input) {
      imported.addInput(signalOf(statement.wire), statement.line);
    } else if (statement.kind == CircuitStatement::Kind::Output) {
      imported.addOutput(signalOf(statement.wire), statement.line);
    }
  }
  for (const CircuitStatement& statement : statements) {
    if (statement.kind != CircuitStatement::Kind::Gate) continue;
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
    const int32_t out = signalOf(gate.out);
    if (!imported.addGate(kind, out, statement.line)) {
      const bool input = imported.driver(out) == ImportedNetlist::PRIMARY_INPUT;
      err << fileName << ':' << statement.line << ": error: wire " << gate.out << " ('"
          << printable(imported.signalName(out)) << "') "
          << (input ? "is an input, which no gate may drive"
                    : "has a second driver: line " + std::to_string(imported.definitionLine(out)) +
                          " drives it already")
          << "\n";
      return false;
    }
    imported.addGateInput(signalOf(gate.in1));
    if (gate.type != NOT && !same) imported.addGateInput(signalOf(gate.in2));
  }
  return true;
}
