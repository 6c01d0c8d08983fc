#ifndef GATESIM_NETLIST_LOWERING_H
#define GATESIM_NETLIST_LOWERING_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/gate.h"
#include "netlist/imported_netlist.h"
#include "netlist/storage_cells.h"
#include "netlist/types.h"

// A named wire of a lowered netlist.
struct NamedWire {
  std::string name;
  int32_t wire;
};

// A BLIF constant that some gate or output uses; the description holds it as
// an input, which the stimulus sets to `value` at time 0.
struct ConstantInput {
  std::string name;
  int32_t wire;
  LogicValue value;  // LOW, HIGH, or UNDEFINED for $undef
};

// The input that lowering adds when some flip-flop or latch has a value at
// power-on: it is 1 from time 0 to `end`, then 0, and while it is 1 it sets
// or resets those flip-flops. `wire` is -1 when there is none.
struct PowerOnInput {
  std::string name;
  int32_t wire = -1;
  int32_t end = 0;
};

// An imported netlist as gatesim gates. Wires are numbered from 0: the
// primary inputs in file order, then the other signals in the order of the
// gates that define them (constants at their place), then the wires that
// lowering adds, gate by gate.
struct LoweredNetlist {
  std::string name;                     // a clean token, for the CIRCUIT line; "circuit" for none
  std::vector<NamedWire> inputs;        // primary inputs, in file order
  std::vector<ConstantInput> constants; // in the order of their definitions
  std::vector<NamedWire> outputs;       // primary outputs, in file order
  std::vector<Gate> gates;              // imported gate by imported gate, in file order
  PowerOnInput powerOn;                 // after the constants
  std::vector<StorageCell> cells;       // the flip-flops and latches, in file order
  int32_t wireCount = 0;
};

// How lowering chooses delays: `delay` for the gate that drives each
// imported signal (the root of its tree), or, when `random`, a delay drawn
// from [min, max] for each, the same for the same seed. The other gates of a
// tree have delay 0.
struct DelayOptions {
  int32_t delay = 1;
  bool random = false;
  int32_t min = 0;
  int32_t max = 0;
  uint64_t seed = 0;
};

// How lowering treats flip-flops and latches.
struct StorageOptions {
  // The name of the input that commonClock() becomes; when it is another
  // signal's name, "_" is appended until it is not, unless `clockGiven`:
  // then that is an error.
  std::string clock = "clock";
  bool clockGiven = false;
  int init = -1;  // 0 or 1: every flip-flop and latch starts at it; -1: each at its own
  // The name of the power-on input; "_" is appended until it is no
  // signal's name.
  std::string powerOn = "power_on";
};

// Turns `imported` into two-input gates:
//  - AND, OR, XOR of n > 2 inputs become balanced trees of such gates; NAND,
//    NOR and XNOR trees of AND, OR and XOR whose root inverts. A 1-input
//    AND, OR, XOR or BUFFER is a buffer (AND d a a y), a 1-input NAND, NOR,
//    XNOR or NOT an inverter.
//  - A cover of one or two inputs whose truth table is one of the six
//    gates, a buffer or an inverter (its inputs in either order) is that one
//    gate; any other cover is a sum of products: inverters for its 0
//    literals, an AND tree per cube and an OR tree over the cubes, inverted
//    at the root for an off-set. A cover without cubes, or with a cube
//    without literals, is a constant.
//  - A FLIPFLOP becomes the edge-triggered D flip-flop of six NAND gates,
//    a LATCH the gated D latch of four (see buildStorageModel), with its
//    output on the signal's wire; its set and reset take an inverter when
//    active high, its clock one for a falling edge, and a value at
//    power-on makes it read the power-on input's inverter, one for all.
//    Each NAND and inverter of them takes a delay as a gate does. Each one
//    is recorded in `cells`, named after its output signal.
//  - Names of primary inputs, outputs and constants holding bytes 0x00 to
//    0x1f or 0x7f have each such byte replaced by _xHH, then "_" appended
//    until the name is not another signal's.
// Returns false after "FILE:LINE: error: ..." lines on `err` for a signal
// that is used but never defined, an output that nothing drives, or more
// wires than gatesim holds; writes a "FILE: warning: ..." line for the
// renamed names and one for combinational loops, which the description
// keeps (gatesim simulates them).
bool lowerNetlist(const ImportedNetlist& imported, const DelayOptions& delays,
                  std::string_view fileName, LoweredNetlist& lowered, std::ostream& err,
                  const StorageOptions& storage = {});

#endif  // GATESIM_NETLIST_LOWERING_H
