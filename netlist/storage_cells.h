#ifndef GATESIM_NETLIST_STORAGE_CELLS_H
#define GATESIM_NETLIST_STORAGE_CELLS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/gate.h"
#include "netlist/imported_netlist.h"

// The flip-flops and latches of an imported netlist as gatesim gates, and
// the record of each one that the cell map (BASE.cells) keeps.

enum class CellKind : uint8_t {
  FLIPFLOP,  // the edge-triggered D flip-flop of six NAND gates
  LATCH,     // the gated D latch of four NAND gates
};

// One flip-flop or latch: its pins, as wires of the circuit, and the wires
// of the gates of its model.
struct StorageCell {
  std::string name;  // the Q signal's name: a clean token
  CellKind kind = CellKind::FLIPFLOP;
  // Bits of namespace storage: CLOCK_LOW (the falling edge; a latch open
  // while its enable is low), HAS_SET, SET_LOW, HAS_RESET, RESET_LOW.
  uint8_t flags = 0;
  uint8_t init = 2;      // the value power-on gives, 0 or 1; 2 for none (x)
  int32_t d = -1;
  int32_t clock = -1;    // a latch's enable
  int32_t set = -1;      // -1 unless HAS_SET
  int32_t reset = -1;    // -1 unless HAS_RESET
  int32_t powerOn = -1;  // the power-on input (active high) when init is 0 or 1, else -1
  int32_t q = -1;
  int32_t qn = -1;
  // The output wires of the model's gates: q first, then the wires the
  // model adds, in the order it adds them (see buildStorageModel).
  std::vector<int32_t> wires;
  int64_t line = 0;  // the line of a cell map that gave the cell; 0 for none
  // Once a cell map is checked against its circuit (checkCellMap): the
  // indices in the circuit's gates() of the model's gates, in the order
  // buildStorageModel makes them; empty before.
  std::vector<uint32_t> gates;

  bool hasSet() const { return (flags & storage::HAS_SET) != 0; }
  bool hasReset() const { return (flags & storage::HAS_RESET) != 0; }
  bool activeLow() const { return (flags & storage::CLOCK_LOW) != 0; }
};

// Where buildStorageModel puts what it makes: a new wire, the delay of the
// next gate that takes one (the NAND roots and inverters; the AND trees under
// a NAND root have delay 0), and each gate, in order.
class ModelSink {
 public:
  virtual ~ModelSink() = default;
  virtual int32_t newWire() = 0;
  virtual int32_t nextDelay() = 0;
  virtual void add(const Gate& gate) = 0;
};

// Makes the model of `cell` from its pins (d, clock, set, reset, q, flags,
// init) and `powerOnLow`, the wire of the power-on input's inverter (read
// only when init is 0 or 1):
//  - a FLIPFLOP is the classic edge-triggered D flip-flop of six NAND
//    gates (three of them of three inputs, as zero-delay AND trees under a
//    NAND root), with its output on q:
//        n1 = NAND(n4, n2, S')   n2 = NAND(n1, C, R')   n3 = NAND(n2, C, n4)
//        n4 = NAND(n3, D, R')    Q = NAND(n2, Qn, S')   Qn = NAND(Q, n3, R')
//    where C is the clock (through an inverter for a falling edge), S' and
//    R' the active-low set and reset (an inverter for an active-high one,
//    ANDed with the power-on inverter's output for a value at power-on; a
//    missing one is left out; with both a set and a reset, the set passes a
//    NAND with R' first, so that the reset wins). Its wires are numbered in
//    the order Qn, n1, n2, n3, n4, after those of its inverters.
//  - a LATCH is the gated D latch of four NAND gates, wires Qn, s, r:
//        s = NAND(D, E, R')    r = NAND(s, E, S')
//        Q = NAND(s, Qn, S')   Qn = NAND(r, Q, R')
// A NAND of n > 2 inputs is a balanced tree of zero-delay ANDs under a NAND
// root, as lowering makes every wider gate. Sets cell.qn and cell.wires.
void buildStorageModel(StorageCell& cell, int32_t powerOnLow, ModelSink& sink);

// "flipflop" or "latch"; "rising" or "falling" for a flip-flop's edge, "high"
// or "low" for the level at which a latch is open.
std::string_view cellKindName(CellKind kind);
std::string_view cellEdgeName(const StorageCell& cell);

#endif  // GATESIM_NETLIST_STORAGE_CELLS_H
