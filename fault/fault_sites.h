#ifndef GATESIM_FAULT_FAULT_SITES_H
#define GATESIM_FAULT_FAULT_SITES_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/imported_netlist.h"

// The single stuck-at faults of an imported netlist, on its own signals.
//
// A line is a stem (a signal as its driver gives it) or, for a signal that
// feeds more than one place, a fan-out branch: one per gate input it feeds,
// and one to the primary output when it is one. The clock of a flip-flop is
// no line (each pattern is one clock cycle); nor is the enable of a latch,
// nor the common clock that ISCAS-89 flip-flops share. Every line has two
// faults, stuck at 0 and stuck at 1.
//
// Collapsing puts equivalent faults into one class, gate by gate: on an
// AND, each input stuck at 0 with the output stuck at 0; NAND: inputs /0
// with the output /1; OR: inputs /1 with the output /1; NOR: inputs /1 with
// the output /0; NOT: input /0 with output /1 and input /1 with output /0;
// a buffer: input /v with output /v. A gate of one input is a buffer (AND,
// OR, XOR) or an inverter (NAND, NOR, XNOR); a BLIF cover of one or two
// inputs that is one of these gates counts as that gate. XOR, XNOR, other
// covers and flip-flops join nothing. A class is written as its first
// fault in the order of the lines (the primary inputs in file order, then
// the gates' outputs in file order, each stem followed by its branches)
// with /0 before /1.

// What a gate does, for collapsing and for simulating: the gate kinds, a
// cover taken as the gate it is, constants, and the rest.
enum class GateFunction : uint8_t {
  AND, NAND, OR, NOR, XOR, XNOR, BUFFER, NOT,
  ZERO, ONE, UNKNOWN,  // constants; UNKNOWN is BLIF's $undef
  COVER,               // any other cover: its sum of products
  FLIPFLOP, LATCH,
};
GateFunction functionOf(const ImportedNetlist& netlist, const ImportedGate& gate);

// The input of a flip-flop or latch that is its clock or enable, which is no
// line.
constexpr uint32_t kClockPin = 1;
inline bool isStorage(const ImportedGate& gate) {
  return gate.kind == ImportedKind::FLIPFLOP || gate.kind == ImportedKind::LATCH;
}

struct FaultLine {
  static constexpr int32_t STEM = -1;
  static constexpr int32_t OUTPUT_BRANCH = -2;
  int32_t signal;
  int32_t gate;   // the gate the branch feeds (index in gates()), STEM or OUTPUT_BRANCH
  uint32_t pin;   // which input of that gate, from 0
};

// Stuck at `value` (0 or 1) on line `line` of FaultSites::lines().
struct Fault {
  uint32_t line;
  uint8_t value;
  bool operator==(const Fault&) const = default;
};

class FaultSites {
 public:
  // Finds the lines of `netlist`, which lives as long as this. Returns false
  // after a "FILE:LINE: error: ..." message on `err` for a flip-flop whose
  // clock is not a primary input, or a clock that also feeds logic.
  bool build(const ImportedNetlist& netlist, std::string_view fileName, std::ostream& err);

  const ImportedNetlist& netlist() const { return *netlist_; }
  std::span<const FaultLine> lines() const { return lines_; }
  // The line that signal `signal` gives input `pin` of gate `gate`: its
  // branch, or its stem when it has no branches. -1 for a clock pin.
  int64_t lineOfPin(int32_t gate, uint32_t pin) const;
  // The stem of `signal`; -1 for a clock or a signal without one.
  int64_t stemOf(int32_t signal) const { return stem_[static_cast<size_t>(signal)]; }
  // The branch of `signal` to its primary output; the stem when it has no
  // branches.
  int64_t lineOfOutput(int32_t signal) const;
  // True for a signal that clocks flip-flops (and latches on it): no line,
  // no pattern input.
  bool isClock(int32_t signal) const { return clock_[static_cast<size_t>(signal)] != 0; }

  // Every fault: each line /0 then /1.
  std::vector<Fault> allFaults() const;
  // One fault a class of equivalent faults (see above), in the order of the
  // lines.
  std::vector<Fault> collapsedFaults() const;

  // The name of a line: "G11" for a stem, "G11->G6" for the branch to the
  // gate that drives G6 ("G11->G6@2" when G11 feeds G6 on several inputs:
  // its second input), "G11->(output)" for the branch to the primary output.
  // Names have their control bytes as \xHH.
  std::string lineName(uint32_t line) const;
  // "NAME /0" or "NAME /1".
  std::string faultName(const Fault& fault) const;
  // The line that `name` (as lineName writes it) names; -1 for none.
  int64_t findLine(std::string_view name) const;

 private:
  int64_t branchOf(int32_t signal, int32_t gate, uint32_t pin) const;
  int32_t signalOfName(std::string_view name) const;

  const ImportedNetlist* netlist_ = nullptr;
  std::vector<FaultLine> lines_;
  std::vector<int64_t> stem_;          // by signal: its stem line, -1 for none
  std::vector<uint32_t> branchCount_;  // by signal: its branches, after its stem
  std::vector<uint8_t> clock_;         // by signal
  std::vector<uint8_t> isOutput_;      // by signal
};

// Reads a fault list: one fault a line, "NAME /0" or "NAME /1" with NAME as
// FaultSites::lineName writes it; blank lines and lines starting with '#'
// are skipped. Appends the faults to `faults` in file order, a fault listed
// twice once. Returns false after a "FILE:LINE: error: ..." message naming
// the token on `err` for a malformed line, a name that the circuit lacks or
// a file without faults.
bool parseFaultList(std::string_view text, std::string_view fileName, const FaultSites& sites,
                    std::vector<Fault>& faults, std::ostream& err);

// Writes one fault a line.
void writeFaultList(const FaultSites& sites, std::span<const Fault> faults, std::ostream& out);

#endif  // GATESIM_FAULT_FAULT_SITES_H
