#ifndef GATESIM_FAULT_FAULT_CIRCUIT_H
#define GATESIM_FAULT_FAULT_CIRCUIT_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

#include "fault/fault_sites.h"
#include "netlist/imported_netlist.h"

// An imported netlist made ready for fault simulation: one node a signal,
// gates of any fan-in as the file has them, in an order where every node
// comes after its inputs (by level: a source is level 0, a gate one more
// than its highest input). A flip-flop or latch is two nodes: its state, a
// source, and its output in the cycle (HOLD), which the asynchronous set
// and reset act on. Each pattern is one clock cycle: the inputs take the
// pattern, the logic settles, the outputs are observed, then every storage
// element takes its next state (see SimStorage).

enum class Op : uint8_t {
  INPUT,    // a primary input: the pattern's value
  STATE,    // the state of a flip-flop or latch in this cycle
  ZERO, ONE, UNKNOWN,
  BUFFER, NOT, AND, NAND, OR, NOR, XOR, XNOR,
  COVER,    // a sum of products (SimCover)
  HOLD,     // a storage element's output: its state, unless set (1) or reset (0); reset wins
};

// Bits of SimNode::flags for HOLD and of SimStorage::flags.
namespace hold {
constexpr uint8_t SET = 1;         // the node's second input is the set
constexpr uint8_t RESET = 2;       // its last input is the reset
constexpr uint8_t SET_LOW = 4;     // the set acts while 0
constexpr uint8_t RESET_LOW = 8;   // the reset acts while 0
constexpr uint8_t ENABLE_LOW = 16; // a latch's enable opens it while 0
}  // namespace hold

struct SimNode {
  Op op;
  uint8_t flags = 0;    // HOLD: bits of namespace hold
  uint32_t level = 0;
  uint32_t firstIn = 0;  // into inputs()
  uint32_t inCount = 0;
  uint32_t firstOut = 0;  // into fanout(): the nodes it feeds, each once
  uint32_t outCount = 0;
  uint32_t cover = 0;     // COVER: index in covers()
  int32_t signal = -1;    // the imported signal; -1 for a STATE node
};

// A cover's cubes: literals() from firstLiteral, cube k ending at
// cubeEnd()[firstCube + k]. A literal is pin * 2 + value.
struct SimCover {
  uint32_t firstCube;
  uint32_t cubeCount;
  bool offSet;
};

// A flip-flop or latch. Its next state, from this cycle's values: a
// flip-flop takes D; a latch takes D when its enable is open (or every
// cycle when the enable is a clock), else keeps its state, and X when the
// enable is X and D differs from the state; then a set gives 1 and a reset
// 0, the reset winning.
struct SimStorage {
  uint32_t state;       // its STATE node
  uint32_t hold;        // its HOLD node: the signal
  uint32_t d;           // the node of D
  int32_t set = -1;     // nodes, -1 for none
  int32_t reset = -1;
  int32_t enable = -1;  // a latch whose enable is logic; -1 for a clock
  uint8_t flags = 0;    // bits of namespace hold
  uint8_t init = 2;     // the state at the start: 0, 1 or 2 for X
};

// Where a fault acts in the simulation.
struct Injection {
  enum Kind : uint8_t {
    STEM,         // node's value, for everything it feeds
    PIN,          // input `index` (into inputs()) of node alone
    OUTPUT,       // primary output `index` alone
    STORAGE_D,    // the D of storage `index` alone
    STORAGE_SET,  // the set of storage `index`: its HOLD and its next state
    STORAGE_RESET,
  };
  Kind kind;
  uint32_t node;
  uint32_t index;
};

class FaultCircuit {
 public:
  // Builds the simulation of `sites`' netlist. `init` (0 or 1; -1 for each
  // its own) is the state every storage element starts from; without it,
  // a BLIF INIT value, else X. A signal that nothing drives is X with
  // `undrivenIsUnknown` (a gatesim circuit's internal wire), else an error.
  // Returns false after "FILE:LINE: error: ..." on `err` for a loop of
  // gates without a flip-flop or latch in it, or an undriven signal.
  bool build(const FaultSites& sites, int init, bool undrivenIsUnknown, std::string_view fileName,
             std::ostream& err);

  std::span<const SimNode> nodes() const { return nodes_; }
  std::span<const uint32_t> inputs() const { return inputs_; }
  std::span<const uint32_t> fanout() const { return fanout_; }
  std::span<const SimCover> covers() const { return covers_; }
  std::span<const uint32_t> cubeEnds() const { return cubeEnds_; }
  std::span<const uint32_t> literals() const { return literals_; }
  // The pattern's inputs, in file order (no clocks): their nodes.
  std::span<const uint32_t> patternInputs() const { return patternInputs_; }
  // The primary outputs in file order: their nodes.
  std::span<const uint32_t> outputs() const { return outputs_; }
  std::span<const SimStorage> storages() const { return storages_; }
  // For each node, the storage elements that read it (D, set, reset or
  // enable), each once: storageUsers()[storageUserStart(n)...].
  std::span<const uint32_t> storageUsers(uint32_t node) const {
    return {storageUsers_.data() + storageUserStart_[node],
            storageUsers_.data() + storageUserStart_[node + 1]};
  }
  uint32_t levelCount() const { return levelCount_; }
  bool sequential() const { return !storages_.empty(); }
  // The node of an imported signal; -1 for a clock.
  int32_t nodeOf(int32_t signal) const { return nodeOf_[static_cast<size_t>(signal)]; }
  // Where a fault on line `line` of the sites acts.
  Injection injection(uint32_t line) const;
  const FaultSites& sites() const { return *sites_; }

 private:
  const FaultSites* sites_ = nullptr;
  std::vector<SimNode> nodes_;
  std::vector<uint32_t> inputs_;
  std::vector<uint32_t> fanout_;
  std::vector<SimCover> covers_;
  std::vector<uint32_t> cubeEnds_;
  std::vector<uint32_t> literals_;
  std::vector<uint32_t> patternInputs_;
  std::vector<uint32_t> outputs_;
  std::vector<uint32_t> outputIndex_;  // by signal: its place in outputs_
  std::vector<SimStorage> storages_;
  std::vector<int32_t> storageOf_;     // by gate: its storage, -1 for none
  std::vector<uint32_t> storageUsers_;
  std::vector<uint32_t> storageUserStart_;
  std::vector<int32_t> nodeOf_;
  uint32_t levelCount_ = 0;
};

#endif  // GATESIM_FAULT_FAULT_CIRCUIT_H
