#ifndef GATESIM_REPORTS_SIGNAL_NAMES_H
#define GATESIM_REPORTS_SIGNAL_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netlist/netlist.h"
#include "reports/used_wires.h"

// One distinct name per wire for the writers that hand a circuit to other
// tools (waveform files, Verilog), where every signal needs a name of its own:
//  - a name of the input or output map goes to the wire it maps to, inputs
//    first, each map in its order, unless the wire already has a name;
//  - a wire with a name of its own that is still unnamed gets that name, or,
//    when another wire has it already or a map gives it to another wire,
//    that name followed by "_w" and its number;
//  - every other wire is "w" and its number.
// A name already given is followed by "_" until it is new. The names are
// kept for the wires used alone (see UsedWires), so that their memory does
// not grow with the highest wire number.
class SignalNames {
 public:
  explicit SignalNames(const Netlist& netlist) : SignalNames(netlist, nullptr) {}
  // The same for the wires `used` of the netlist, which must outlive this.
  SignalNames(const Netlist& netlist, const UsedWires& used) : SignalNames(netlist, &used) {}
  SignalNames(const SignalNames&) = delete;
  SignalNames& operator=(const SignalNames&) = delete;

  // REQUIRES: netlist.hasWire(wire).
  const std::string& operator[](int32_t wire) const { return names_[wire]; }
  // The wires named, in increasing order of their numbers.
  const UsedWires& used() const { return used_; }

 private:
  SignalNames(const Netlist& netlist, const UsedWires* used);

  std::optional<UsedWires> own_;  // when no UsedWires was given
  const UsedWires& used_;
  WireTable<std::string> names_;
};

#endif  // GATESIM_REPORTS_SIGNAL_NAMES_H
