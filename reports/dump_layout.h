#ifndef GATESIM_REPORTS_DUMP_LAYOUT_H
#define GATESIM_REPORTS_DUMP_LAYOUT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "reports/signal_names.h"

// What a waveform dump (VCD or FST) declares, in the order it declares it:
// a 1-bit variable for every wire dumped, in increasing wire number, named by
// SignalNames; then an alias for every name of the input and output maps
// that no variable has; then, with buses, a vector for every bus (see
// findBuses) among the dumped wires. Each reference is as vcdReference()
// writes the name, kept distinct as a reader sees it: an escaped name that
// spells a plain one is that same name, and a name already taken is
// followed by '_' until it is new. Both formats name their variables so,
// which keeps one save file good for either.
struct DumpLayout {
  struct Alias {
    size_t signal;  // the index in `wires` of the wire it names
    std::string reference;
  };
  struct Vector {
    std::string reference;
    std::vector<size_t> bits;  // indexes in `wires`, bit 0 first
  };

  std::vector<int32_t> wires;           // the wires dumped, in increasing number
  std::vector<std::string> references;  // the reference of each
  std::vector<Alias> aliases;
  std::vector<Vector> vectors;
  // The reference under which the dump holds each name of the input map and
  // then of the output map, in map order (a wire's variable or an alias);
  // empty for a wire that is not dumped.
  std::vector<std::string> mapReferences;
  // By the index of a wire in UsedWires: its index in `wires`, -1 when it is
  // not dumped.
  std::vector<int32_t> signalOf;
};

// The layout of a dump of the wires whose entry in `selected` (by their
// index in names.used()) is non-zero; every wire when `selected` is null.
DumpLayout layoutDump(const Netlist& netlist, const SignalNames& names,
                      const std::vector<uint8_t>* selected, bool buses);

#endif  // GATESIM_REPORTS_DUMP_LAYOUT_H
