// The lowering of an imported netlist to two-input gates on numbered wires.

#include "netlist/lowering.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <unordered_set>

#include "netlist/storage_cells.h"
#include "netlist/text.h"

namespace {

constexpr size_t kMaxErrorLines = 20;

// The value of a cover that is a constant: one without cubes is 0 (the
// name $undef, which Yosys gives the undefined value, is UNDEFINED); one
// with a cube without literals is 1, or 0 for an off-set. -1 for others.
int constantValue(const ImportedNetlist& netlist, const ImportedGate& gate) {
  if (gate.kind != ImportedKind::COVER) return -1;
  if (gate.cubeCount == 0) {
    return netlist.signalName(gate.output) == "$undef" ? UNDEFINED : LOW;
  }
  for (uint32_t k = 0; k < gate.cubeCount; ++k) {
    if (netlist.cube(gate, k).find_first_not_of('-') == std::string_view::npos) {
      return gate.offSet ? LOW : HIGH;
    }
  }
  return -1;
}

class Lowerer {
 public:
  Lowerer(const ImportedNetlist& in, const DelayOptions& delays, const StorageOptions& storage,
          std::string_view fileName, LoweredNetlist& out, std::ostream& err)
      : in_(in),
        delays_(delays),
        storage_(storage),
        random_(delays.seed),
        fileName_(fileName),
        out_(out),
        err_(err) {}

  bool lower() {
    out_ = LoweredNetlist();
    out_.name = in_.name().empty() ? std::string("circuit") : cleanToken(in_.name());
    if (!checkDefinitions()) return false;
    numberSignals();
    if (!nameWires()) return false;
    if (out_.powerOn.wire >= 0) {
      // One inverter makes the active-low power-on that the models take.
      powerOnLow_ = newWire();
      add(NOT, nextDelay(), out_.powerOn.wire, -1, powerOnLow_);
    }
    for (const ImportedGate& gate : in_.gates()) {
      if (next_ > int64_t{MAX_WIRE_NUMBER} + 1) break;
      lowerGate(gate);
    }
    if (next_ > int64_t{MAX_WIRE_NUMBER} + 1) {
      err_ << fileName_ << ": error: the circuit needs more than " << int64_t{MAX_WIRE_NUMBER} + 1
           << " wires, more than gatesim holds\n";
      return false;
    }
    out_.wireCount = static_cast<int32_t>(next_);
    warnAboutLoops();
    return true;
  }

 private:
  // Every signal that a gate or an output uses must have a driver.
  bool checkDefinitions() {
    std::vector<uint8_t> reported(in_.signalCount(), 0);
    size_t errors = 0;
    auto report = [&](int64_t line, std::string_view what, int32_t signal,
                      std::string_view problem) {
      if (reported[static_cast<size_t>(signal)]) return;
      reported[static_cast<size_t>(signal)] = 1;
      if (++errors <= kMaxErrorLines) {
        err_ << netlistPlace(in_, fileName_, line) << ": error: " << what << " \""
             << printable(in_.signalName(signal)) << "\" " << problem << "\n";
      }
    };
    for (const ImportedGate& gate : in_.gates()) {
      for (const int32_t s : in_.gateInputs(gate)) {
        if (in_.driver(s) == ImportedNetlist::NO_DRIVER) {
          report(gate.line, "signal", s, "is used but never defined");
        }
      }
    }
    for (const ImportedPort& port : in_.outputs()) {
      if (in_.driver(port.signal) == ImportedNetlist::NO_DRIVER) {
        report(port.line, "output", port.signal, "is never driven");
      }
    }
    if (errors > kMaxErrorLines) {
      err_ << fileName_ << ": error: " << errors - kMaxErrorLines
           << " more signals are never defined\n";
    }
    return errors == 0;
  }

  // Wires for the primary inputs, then for the signals in the order of their
  // gates; a constant that nothing uses gets none and is left out.
  void numberSignals() {
    bool needsPowerOn = false;
    wire_.assign(in_.signalCount(), -1);
    std::vector<uint8_t> used(in_.signalCount(), 0);
    for (const ImportedGate& gate : in_.gates()) {
      for (const int32_t s : in_.gateInputs(gate)) used[static_cast<size_t>(s)] = 1;
    }
    for (const ImportedPort& port : in_.outputs()) used[static_cast<size_t>(port.signal)] = 1;
    for (const ImportedPort& port : in_.inputs()) {
      wire_[static_cast<size_t>(port.signal)] = static_cast<int32_t>(next_++);
    }
    constant_.assign(in_.gates().size(), -1);
    for (size_t g = 0; g < in_.gates().size(); ++g) {
      const ImportedGate& gate = in_.gates()[g];
      constant_[g] = static_cast<int8_t>(constantValue(in_, gate));
      if (constant_[g] >= 0 && !used[static_cast<size_t>(gate.output)]) continue;
      wire_[static_cast<size_t>(gate.output)] = static_cast<int32_t>(next_++);
      if (initOf(gate) != 2) needsPowerOn = true;
    }
    if (needsPowerOn) out_.powerOn.wire = static_cast<int32_t>(next_++);
  }

  // The value at power-on of a flip-flop or latch (2 for x, and for other
  // gates).
  int initOf(const ImportedGate& gate) const {
    if (gate.kind != ImportedKind::FLIPFLOP && gate.kind != ImportedKind::LATCH) return 2;
    return storage_.init >= 0 ? storage_.init : gate.init;
  }

  // The names of the inputs, constants and outputs, as clean tokens that
  // differ from every other signal's name, and of the common clock and the
  // power-on input. False after an error for a clock named on the command
  // line that is a signal of the file.
  bool nameWires() {
    std::unordered_set<std::string> given;
    std::string renamed;
    size_t renamedCount = 0;
    auto unused = [&](std::string name) {
      while (in_.findSignal(name) >= 0 || given.count(name)) name += '_';
      given.insert(name);
      return name;
    };
    const int32_t clock = in_.commonClockSignal();
    if (clock >= 0 && storage_.clockGiven && in_.findSignal(storage_.clock) >= 0) {
      const int32_t other = in_.findSignal(storage_.clock);
      err_ << netlistPlace(in_, fileName_, in_.definitionLine(other))
           << ": error: the clock \""
           << printable(storage_.clock)
           << "\" that --clock names is a signal of the file already; choose another name\n";
      return false;
    }
    const std::string clockName = clock >= 0 ? unused(storage_.clock) : std::string();
    auto nameOf = [&](int32_t signal) {
      if (signal == clock) return clockName;
      const std::string_view original = in_.signalName(signal);
      std::string name = cleanToken(original);
      if (name == original) {
        given.insert(name);
        return name;
      }
      name = unused(std::move(name));
      renamed.append(renamedCount++ == 0 ? " \"" : ", \"");
      appendPrintable(renamed, original);
      renamed.append("\" as ").append(name);
      return name;
    };
    std::vector<std::string> names(in_.signalCount());
    auto named = [&](int32_t signal) -> const std::string& {
      std::string& name = names[static_cast<size_t>(signal)];
      if (name.empty()) name = nameOf(signal);
      return name;
    };
    for (const ImportedPort& port : in_.inputs()) {
      out_.inputs.push_back({named(port.signal), wire_[static_cast<size_t>(port.signal)]});
    }
    for (size_t g = 0; g < in_.gates().size(); ++g) {
      const int32_t s = in_.gates()[g].output;
      if (constant_[g] < 0 || wire_[static_cast<size_t>(s)] < 0) continue;
      out_.constants.push_back({named(s), wire_[static_cast<size_t>(s)], constant_[g]});
    }
    for (const ImportedPort& port : in_.outputs()) {
      out_.outputs.push_back({named(port.signal), wire_[static_cast<size_t>(port.signal)]});
    }
    // Each flip-flop and latch is named after its output: the output's name
    // when it is one, else its signal's as a clean token, with "_" appended
    // while that is another wire's or cell's name.
    cellNames_.assign(in_.gates().size(), std::string());
    std::unordered_set<std::string> cellNames;
    for (size_t g = 0; g < in_.gates().size(); ++g) {
      const ImportedGate& gate = in_.gates()[g];
      if (gate.kind != ImportedKind::FLIPFLOP && gate.kind != ImportedKind::LATCH) continue;
      const std::string& own = names[static_cast<size_t>(gate.output)];
      const std::string_view original = in_.signalName(gate.output);
      std::string name = own.empty() ? cleanToken(original) : own;
      auto taken = [&](const std::string& n) {
        if (cellNames.count(n)) return true;
        if (n == own) return false;
        return given.count(n) > 0 || (n != original && in_.findSignal(n) >= 0);
      };
      while (taken(name)) name += '_';
      cellNames.insert(name);
      cellNames_[g] = std::move(name);
    }
    if (renamedCount > 0) {
      err_ << fileName_ << ": warning: " << renamedCount
           << (renamedCount == 1 ? " name holds" : " names hold")
           << " bytes that gatesim cannot show, renamed:" << renamed << "\n";
    }
    if (out_.powerOn.wire >= 0) {
      out_.powerOn.name = unused(storage_.powerOn);
      // Long enough for the slowest path of a model from the power-on input
      // to its output: the inverter, two NANDs, and one more for the
      // internal nodes to settle.
      const int64_t slowest = delays_.random ? delays_.max : delays_.delay;
      out_.powerOn.end = static_cast<int32_t>(std::min<int64_t>(
          4 * std::max<int64_t>(slowest, 1) + 1, INT32_MAX));
    }
    return true;
  }

  int32_t newWire() { return static_cast<int32_t>(next_++); }
  void add(GateType type, int32_t delay, int32_t a, int32_t b, int32_t y) {
    out_.gates.push_back({type, delay, a, type == NOT ? -1 : b, y});
  }

  // A balanced tree over `leaves` into wire `out`: inner gates of type
  // `inner` with delay 0, the root of type `root` with `delay`. One leaf is
  // a buffer, or an inverter for an inverting root.
  void tree(GateType inner, GateType root, std::span<const int32_t> leaves, int32_t out,
            int32_t delay) {
    if (leaves.size() == 1) {
      if (root == NAND || root == NOR || root == XNOR) {
        add(NOT, delay, leaves[0], -1, out);
      } else {
        add(AND, delay, leaves[0], leaves[0], out);
      }
      return;
    }
    const size_t half = (leaves.size() + 1) / 2;
    const int32_t left = subtree(inner, leaves.first(half));
    const int32_t right = subtree(inner, leaves.subspan(half));
    add(root, delay, left, right, out);
  }

  // The wire that carries `type` of `leaves`: the leaf itself when there is
  // one, else a new wire driven by a zero-delay tree.
  int32_t subtree(GateType type, std::span<const int32_t> leaves) {
    if (leaves.size() == 1) return leaves[0];
    const int32_t out = newWire();
    tree(type, type, leaves, out, 0);
    return out;
  }

  int32_t nextDelay() {
    if (!delays_.random) return delays_.delay;
    return static_cast<int32_t>(random_.between(delays_.min, delays_.max));
  }

  void lowerGate(const ImportedGate& gate) {
    const size_t index = static_cast<size_t>(&gate - in_.gates().data());
    if (constant_[index] >= 0) return;
    const int32_t y = wire_[static_cast<size_t>(gate.output)];
    const int32_t delay = nextDelay();
    leaves_.clear();
    for (const int32_t s : in_.gateInputs(gate)) leaves_.push_back(wire_[static_cast<size_t>(s)]);
    switch (gate.kind) {
      case ImportedKind::AND: return tree(AND, AND, leaves_, y, delay);
      case ImportedKind::OR: return tree(OR, OR, leaves_, y, delay);
      case ImportedKind::XOR: return tree(XOR, XOR, leaves_, y, delay);
      case ImportedKind::NAND: return tree(AND, NAND, leaves_, y, delay);
      case ImportedKind::NOR: return tree(OR, NOR, leaves_, y, delay);
      case ImportedKind::XNOR: return tree(XOR, XNOR, leaves_, y, delay);
      case ImportedKind::NOT: return add(NOT, delay, leaves_[0], -1, y);
      case ImportedKind::BUFFER: return add(AND, delay, leaves_[0], leaves_[0], y);
      case ImportedKind::COVER: return lowerCover(gate, y, delay);
      case ImportedKind::FLIPFLOP:
      case ImportedKind::LATCH: return lowerStorage(gate, y);
    }
  }

  // A flip-flop or latch as the NAND gates of its model (see
  // buildStorageModel), its output on `q`, recorded in the cell list.
  void lowerStorage(const ImportedGate& gate, int32_t q) {
    StorageCell& cell = out_.cells.emplace_back();
    cell.name = cellNames_[static_cast<size_t>(&gate - in_.gates().data())];
    cell.kind = gate.kind == ImportedKind::LATCH ? CellKind::LATCH : CellKind::FLIPFLOP;
    cell.flags = gate.storage;
    cell.d = leaves_[0];
    cell.clock = leaves_[1];
    size_t next = 2;
    if (cell.hasSet()) cell.set = leaves_[next++];
    if (cell.hasReset()) cell.reset = leaves_[next++];
    const int init = initOf(gate);
    if (init != 2) {
      cell.init = static_cast<uint8_t>(init);
      cell.powerOn = out_.powerOn.wire;
    }
    cell.q = q;
    struct Sink final : ModelSink {
      Lowerer& lowerer;
      explicit Sink(Lowerer& l) : lowerer(l) {}
      int32_t newWire() override { return lowerer.newWire(); }
      int32_t nextDelay() override { return lowerer.nextDelay(); }
      void add(const Gate& g) override { lowerer.out_.gates.push_back(g); }
    } sink(*this);
    buildStorageModel(cell, powerOnLow_, sink);
  }

  void lowerCover(const ImportedGate& gate, int32_t y, int32_t delay) {
    if (gate.inputCount <= 2 && lowerSmallCover(gate, y, delay)) return;
    // One inverter per input that some cube takes as a 0 literal, made when
    // it is first needed.
    inverted_.assign(gate.inputCount, -1);
    auto literalWire = [&](uint32_t i, char literal) {
      if (literal == '1') return leaves_[i];
      if (inverted_[i] < 0) {
        inverted_[i] = newWire();
        add(NOT, 0, leaves_[i], -1, inverted_[i]);
      }
      return inverted_[i];
    };
    auto literals = [&](uint32_t k) {
      const std::string_view cube = in_.cube(gate, k);
      literals_.clear();
      for (uint32_t i = 0; i < gate.inputCount; ++i) {
        if (cube[i] != '-') literals_.push_back(literalWire(i, cube[i]));
      }
    };
    if (gate.cubeCount == 1) {
      const std::string_view cube = in_.cube(gate, 0);
      const size_t first = cube.find_first_not_of('-');
      if (cube.find_first_not_of('-', first + 1) == std::string_view::npos) {
        // One literal: the input itself, or its inverse.
        const int32_t a = leaves_[first];
        if ((cube[first] == '1') != gate.offSet) return add(AND, delay, a, a, y);
        return add(NOT, delay, a, -1, y);
      }
      literals(0);
      return tree(AND, gate.offSet ? NAND : AND, literals_, y, delay);
    }
    terms_.clear();
    for (uint32_t k = 0; k < gate.cubeCount; ++k) {
      literals(k);
      if (literals_.size() == 1) {
        terms_.push_back(literals_[0]);
      } else {
        terms_.push_back(newWire());
        tree(AND, AND, literals_, terms_.back(), 0);
      }
    }
    tree(OR, gate.offSet ? NOR : OR, terms_, y, delay);
  }

  // A cover of one or two inputs that is one gate; false for others.
  bool lowerSmallCover(const ImportedGate& gate, int32_t y, int32_t delay) {
    const unsigned table = coverTruthTable(in_, gate);
    const int32_t a = leaves_[0];
    if (gate.inputCount == 1) {
      if (table == 0b10) add(AND, delay, a, a, y);
      if (table == 0b01) add(NOT, delay, a, -1, y);
      return table == 0b10 || table == 0b01;
    }
    const int32_t b = leaves_[1];
    switch (table) {
      case 0x8: add(AND, delay, a, b, y); return true;
      case 0xe: add(OR, delay, a, b, y); return true;
      case 0x6: add(XOR, delay, a, b, y); return true;
      case 0x7: add(NAND, delay, a, b, y); return true;
      case 0x1: add(NOR, delay, a, b, y); return true;
      case 0x9: add(XNOR, delay, a, b, y); return true;
      case 0xa: add(AND, delay, a, a, y); return true;  // the first input
      case 0xc: add(AND, delay, b, b, y); return true;  // the second input
      case 0x5: add(NOT, delay, a, -1, y); return true;
      case 0x3: add(NOT, delay, b, -1, y); return true;
      default: return false;
    }
  }

  // Sorts the imported gates topologically; the gates left over lie on a
  // loop or behind one. Walking back from one of them along inputs that are
  // left over too must come round to a gate it met: that gate is on a loop.
  void warnAboutLoops() {
    const auto gates = in_.gates();
    // A flip-flop or latch breaks a loop: what feeds it does not count.
    auto inputsOf = [&](const ImportedGate& gate) {
      const bool storage = gate.kind == ImportedKind::FLIPFLOP || gate.kind == ImportedKind::LATCH;
      return storage ? std::span<const int32_t>() : in_.gateInputs(gate);
    };
    // Most files list each gate after the gates that feed it (Yosys and ABC
    // do): then there is no loop, and no need to sort.
    bool ordered = true;
    for (size_t g = 0; g < gates.size() && ordered; ++g) {
      for (const int32_t s : inputsOf(gates[g])) {
        if (in_.driver(s) >= static_cast<int32_t>(g)) ordered = false;
      }
    }
    if (ordered) return;
    std::vector<uint32_t> useStart(in_.signalCount() + 1, 0);
    for (const ImportedGate& gate : gates) {
      for (const int32_t s : inputsOf(gate)) ++useStart[static_cast<size_t>(s) + 1];
    }
    for (size_t i = 1; i < useStart.size(); ++i) useStart[i] += useStart[i - 1];
    std::vector<int32_t> users(useStart.back());
    std::vector<uint32_t> fill(useStart.begin(), useStart.end() - 1);
    std::vector<uint32_t> pending(gates.size(), 0);
    for (size_t g = 0; g < gates.size(); ++g) {
      for (const int32_t s : inputsOf(gates[g])) {
        users[fill[static_cast<size_t>(s)]++] = static_cast<int32_t>(g);
        if (in_.driver(s) >= 0) ++pending[g];
      }
    }
    std::vector<int32_t> ready;
    for (size_t g = 0; g < gates.size(); ++g) {
      if (pending[g] == 0) ready.push_back(static_cast<int32_t>(g));
    }
    size_t sorted = 0;
    while (!ready.empty()) {
      const int32_t g = ready.back();
      ready.pop_back();
      ++sorted;
      const auto s = static_cast<size_t>(gates[static_cast<size_t>(g)].output);
      for (uint32_t u = useStart[s]; u < useStart[s + 1]; ++u) {
        if (--pending[static_cast<size_t>(users[u])] == 0) ready.push_back(users[u]);
      }
    }
    if (sorted == gates.size()) return;
    size_t g = 0;
    while (pending[g] == 0) ++g;
    std::vector<uint8_t> seen(gates.size(), 0);
    while (!seen[g]) {
      seen[g] = 1;
      for (const int32_t s : inputsOf(gates[g])) {
        const int32_t d = in_.driver(s);
        if (d >= 0 && pending[static_cast<size_t>(d)] > 0) {
          g = static_cast<size_t>(d);
          break;
        }
      }
    }
    err_ << netlistPlace(in_, fileName_, gates[g].line) << ": warning: signal \""
         << printable(in_.signalName(gates[g].output))
         << "\" lies on a combinational loop (" << gates.size() - sorted
         << " gates lie on loops or behind them); gatesim simulates it, but the loop may "
            "oscillate or stay undefined\n";
  }

  const ImportedNetlist& in_;
  DelayOptions delays_;
  const StorageOptions& storage_;
  SeededRandom random_;
  std::string_view fileName_;
  LoweredNetlist& out_;
  std::ostream& err_;
  int64_t next_ = 0;              // the next wire number
  std::vector<int32_t> wire_;     // by signal; -1 for none
  std::vector<int8_t> constant_;  // by gate: its constant value, or -1
  // Scratch lists, kept from gate to gate.
  std::vector<int32_t> leaves_;
  std::vector<int32_t> inverted_;
  std::vector<int32_t> literals_;
  std::vector<int32_t> terms_;
  std::vector<std::string> cellNames_;  // by gate: a flip-flop's or latch's name
  int32_t powerOnLow_ = -1;              // the inverse of the power-on input
};

}  // namespace

bool lowerNetlist(const ImportedNetlist& imported, const DelayOptions& delays,
                  std::string_view fileName, LoweredNetlist& lowered, std::ostream& err,
                  const StorageOptions& storage) {
  return Lowerer(imported, delays, storage, fileName, lowered, err).lower();
}
