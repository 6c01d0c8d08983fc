#ifndef GATESIM_NETLIST_IMPORTED_NETLIST_H
#define GATESIM_NETLIST_IMPORTED_NETLIST_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/gate.h"
#include "netlist/types.h"

// A netlist as a .bench or BLIF file states it, before it becomes gatesim
// gates: named signals, gates of any fan-in and BLIF covers as they were
// written, and the primary inputs and outputs in the order of the file.
// Lowering turns it into two-input gates on numbered wires (LoweredNetlist, netlist/lowering.h).

// What drives a signal in the file.
enum class ImportedKind : uint8_t {
  AND,
  OR,
  NAND,
  NOR,
  XOR,
  XNOR,
  NOT,     // one input
  BUFFER,  // one input
  COVER,   // a BLIF cover: a sum of cubes over its inputs
  FLIPFLOP,  // an edge-triggered D flip-flop (see ImportedGate::storage)
  LATCH,     // a level-sensitive D latch (see ImportedGate::storage)
};

// How a FLIPFLOP or LATCH uses its inputs, bits of ImportedGate::storage.
// Its inputs are, in order: D; the clock (the enable of a latch); the set
// when HAS_SET; the reset when HAS_RESET.
namespace storage {
constexpr uint8_t CLOCK_LOW = 1;  // captures on the falling edge; a latch is open while low
constexpr uint8_t HAS_SET = 2;
constexpr uint8_t SET_LOW = 4;    // the set acts while low
constexpr uint8_t HAS_RESET = 8;
constexpr uint8_t RESET_LOW = 16;  // the reset acts while low
}  // namespace storage

struct ImportedGate {
  ImportedKind kind;
  bool offSet = false;     // COVER: the cubes list where the output is 0, not 1
  uint8_t storage = 0;     // FLIPFLOP, LATCH: bits of namespace storage
  uint8_t init = 2;        // FLIPFLOP, LATCH: the value at power-on, 0 or 1; 2 for x
  int32_t output;          // the signal it drives
  uint32_t inputCount = 0;
  uint32_t cubeCount = 0;  // COVER only
  uint64_t firstInput;     // index of its first input in the netlist's input list
  uint64_t firstCube;      // COVER: offset of its first cube in the cube bytes
  int64_t line;            // where the file defines it
};

// A primary input or output: a signal and the line that declares it.
struct ImportedPort {
  int32_t signal;
  int64_t line;
};

// The signals, gates and ports of one imported netlist. Signals are numbered
// from 0 in the order their names first occur; a gate refers to its signals
// by number. Invariants: every signal has at most one driver (a gate or the
// primary input list); a cover's cubes each hold inputCount bytes of '0',
// '1' or '-', in the order of its inputs.
class ImportedNetlist {
 public:
  static constexpr int32_t NO_DRIVER = -1;
  static constexpr int32_t PRIMARY_INPUT = -2;

  // ---- Building ----

  // The netlist's own name (a BLIF .model, else the file's); empty for none.
  void setName(std::string_view name) { name_ = name; }
  // Marks the netlist as the one Yosys made of the file that messages name:
  // its lines are those of Yosys's BLIF, not the file's.
  void setMadeByYosys() { madeByYosys_ = true; }
  // Makes room for what a file of `bytes` bytes may hold, so that the lists
  // grow less often as it is read. Changes nothing else.
  void reserveForText(size_t bytes);
  // The number of the signal named `name`, created when the name is new.
  int32_t signal(std::string_view name);
  // The numbers of the signals named `names`, in order, into `numbers`, each
  // created when new as signal() does. Several names are looked up at once,
  // which is faster than one by one.
  void signals(std::span<const std::string_view> names, std::vector<int32_t>& numbers);
  // Makes `signal` a primary input. False, changing nothing, when something
  // drives it already (an earlier declaration or a gate).
  bool addInput(int32_t signal, int64_t line);
  // Makes `signal` a primary output. False, changing nothing, when it is one
  // already.
  bool addOutput(int32_t signal, int64_t line);
  // Starts a gate of `kind` that drives `output`; its inputs and cubes follow
  // with addGateInput and addCube. False, adding nothing, when something
  // drives `output` already.
  bool addGate(ImportedKind kind, int32_t output, int64_t line);
  // Appends an input to the last gate started.
  void addGateInput(int32_t signal);
  // Appends a cube to the last gate, a COVER. REQUIRES: `inputs` holds one
  // byte '0', '1' or '-' per input of the gate.
  void addCube(std::string_view inputs);
  // Marks the last gate's cubes as the off-set.
  void setOffSet() { gates_.back().offSet = true; }
  // Sets how the last gate, a FLIPFLOP or LATCH, uses its inputs (bits of
  // namespace storage) and its value at power-on (0, 1, or 2 for x).
  void setStorage(uint8_t flags, uint8_t init) {
    gates_.back().storage = flags;
    gates_.back().init = init;
  }
  // Removes the gates whose index `drop` marks (1), then every signal that
  // no port and no gate left names. The signals and gates left keep their
  // order, names, lines and drivers. REQUIRES: drop holds one entry per
  // gate, and no gate or port left uses the output of a gate removed.
  void removeGates(const std::vector<uint8_t>& drop);
  // The clock that the flip-flops of a file without clocks (ISCAS-89
  // .bench, a BLIF .latch without one) share: a primary input with an empty
  // name, made at the first call, which lowering names.
  int32_t commonClock();

  // ---- Reading ----

  const std::string& name() const { return name_; }
  bool madeByYosys() const { return madeByYosys_; }
  size_t signalCount() const { return nameEnd_.size(); }
  std::string_view signalName(int32_t signal) const;
  // The number of the signal named `name`; -1 for a name without one.
  int32_t findSignal(std::string_view name) const;
  // The index of the gate that drives `signal`, PRIMARY_INPUT or NO_DRIVER.
  int32_t driver(int32_t signal) const { return driver_[static_cast<size_t>(signal)]; }
  // The line that defines `signal` (its gate's or its INPUT declaration's);
  // 0 for a signal without a driver.
  int64_t definitionLine(int32_t signal) const;
  // The signal of commonClock(); -1 when no gate uses one.
  int32_t commonClockSignal() const { return commonClock_; }

  std::span<const ImportedPort> inputs() const { return inputs_; }
  std::span<const ImportedPort> outputs() const { return outputs_; }
  // In the order of the file.
  std::span<const ImportedGate> gates() const { return gates_; }
  std::span<const int32_t> gateInputs(const ImportedGate& gate) const {
    return {inputList_.data() + gate.firstInput, gate.inputCount};
  }
  // Cube `k` of a COVER: one byte per input.
  std::string_view cube(const ImportedGate& gate, uint32_t k) const {
    return std::string_view(cubeBytes_).substr(gate.firstCube + uint64_t{k} * gate.inputCount,
                                               gate.inputCount);
  }

 private:
  uint64_t hashOf(std::string_view name) const;
  // Makes room in the table for `more` new signals.
  void reserve(size_t more);
  // Doubles the table (or makes the first one) and places every signal anew.
  void grow();
  // The slot of the table that holds `name`, or the empty one where it
  // would go. REQUIRES: the table is not empty.
  size_t slotOf(std::string_view name, uint64_t hash) const;
  // signal(), with the name's hash given and room made for it.
  int32_t find(std::string_view name, uint64_t hash);

  std::string name_;
  bool madeByYosys_ = false;
  std::string nameBytes_;             // every signal's name, one after the other
  std::vector<uint64_t> nameEnd_;     // end of each signal's name in nameBytes_
  std::vector<uint64_t> hash_;        // hashOf each signal's name
  // Open addressing by the low bits of the hash, linear probing: an entry is
  // 0 for none, else the hash's high 32 bits above the signal number + 1,
  // so that most probes need not look at a name.
  std::vector<uint64_t> table_;
  std::vector<uint64_t> hashes_;      // scratch for signals()
  std::vector<int32_t> driver_;       // by signal
  std::vector<ImportedPort> inputs_;
  std::vector<ImportedPort> outputs_;
  std::vector<uint8_t> isOutput_;     // by signal
  std::vector<ImportedGate> gates_;
  std::vector<int32_t> inputList_;
  std::string cubeBytes_;
  int32_t commonClock_ = -1;
};

// The truth table of a cover of one or two inputs: bit a + 2b is the output
// for first input a and second input b.
unsigned coverTruthTable(const ImportedNetlist& netlist, const ImportedGate& gate);

// Where a message about line `line` of `netlist` points, the netlist read
// from the file `fileName` (as messages show it): "FILE:LINE", or "FILE (line
// LINE of Yosys's netlist)" for one that Yosys made of the file, whose lines
// are those of the BLIF that the script of gatesim-import
// --print-yosys-script writes.
std::string netlistPlace(const ImportedNetlist& netlist, std::string_view fileName, int64_t line);

// The name a netlist takes from its file when the file gives none: the
// file's name without its folders and its extension ("a/c17.bench" gives
// "c17").
std::string_view nameFromFileName(std::string_view fileName);

// `name` with every byte 0x00 to 0x1f, 0x7f and blank written as _xHH (two
// lower-case hex digits): a token that gatesim's files can hold.
std::string cleanToken(std::string_view name);

// A 64-bit generator for seeded choices that give the same numbers on every
// machine (splitmix64).
class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // A number from `low` to `high`. REQUIRES: low <= high.
  int64_t between(int64_t low, int64_t high);

 private:
  uint64_t state_;
};

#endif  // GATESIM_NETLIST_IMPORTED_NETLIST_H
