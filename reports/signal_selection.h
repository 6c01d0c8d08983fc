#ifndef GATESIM_REPORTS_SIGNAL_SELECTION_H
#define GATESIM_REPORTS_SIGNAL_SELECTION_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "reports/signal_names.h"
#include "reports/used_wires.h"

// Which wires a dump holds. A wire is known by its names: the one that
// SignalNames gives it (an internal wire's is w and its number) and every
// name of the input and output maps that maps to it. The hierarchy of a name
// is its parts between dots: "u1.q" is q in the scope u1, at depth 2.
//
//  - patterns: a wire is kept when a pattern matches one of its names, or
//    the name of the bus it is a bit of (q for q[3]). '*' stands for any run
//    of bytes, '?' for one byte; every other byte stands for itself. None:
//    every wire.
//  - scope: only the names inside that scope (it and a dot start the name).
//  - depth: only the names at most that many parts deep below the scope (or
//    below the top, without one); 0 for any depth.
struct SignalSelection {
  std::vector<std::string> patterns;
  std::string scope;
  int32_t depth = 0;

  bool everything() const { return patterns.empty() && scope.empty() && depth == 0; }
};

// Whether `pattern` matches the whole of `name`, with '*' and '?' as above.
bool globMatches(std::string_view pattern, std::string_view name);

// Reads the value of --signals: patterns separated by commas, appended to
// `patterns`. False, with a message in `error`, for an empty pattern.
bool parseSignalPatterns(std::string_view text, std::vector<std::string>& patterns,
                         std::string& error);

// Chooses the wires of names.used() that `selection` keeps: `selected` gets
// one entry per wire, by its index there, non-zero for a kept wire. False,
// with a message in `error`, when a pattern matches no name of the circuit
// or nothing is left (a scope that holds no name, say).
bool selectWires(const Netlist& netlist, const SignalNames& names,
                 const SignalSelection& selection, std::vector<uint8_t>& selected,
                 std::string& error);

#endif  // GATESIM_REPORTS_SIGNAL_SELECTION_H
