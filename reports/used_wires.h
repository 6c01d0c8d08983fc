#ifndef GATESIM_REPORTS_USED_WIRES_H
#define GATESIM_REPORTS_USED_WIRES_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "netlist/netlist.h"

// The wires a netlist uses, numbered 0, 1, 2, ... in increasing order of
// their wire numbers, so that the writers keep their tables by that index and
// their memory follows the wires used, not the highest wire number. The index
// of a wire is a table lookup when the numbers are dense (a table by wire
// number costs no more than a few bytes per used wire), a binary search in
// the sorted numbers otherwise.
class UsedWires {
 public:
  explicit UsedWires(const Netlist& netlist) {
    const size_t slots = netlist.slotCount();
    netlist.forEachWire([&](int32_t number, int32_t) { wires_.push_back(number); });
    if (slots <= 2 * wires_.size() + 1024) {
      index_.assign(slots, -1);
      for (size_t i = 0; i < wires_.size(); ++i) {
        index_[static_cast<size_t>(wires_[i])] = static_cast<int32_t>(i);
      }
    }
  }

  size_t size() const { return wires_.size(); }
  // The table of indexes by wire number when the numbers are dense (-1 for
  // an unused one), for a hot loop to look up without a branch; else null.
  const int32_t* denseIndex() const { return index_.empty() ? nullptr : index_.data(); }
  // The wire numbers in increasing order.
  const std::vector<int32_t>& wires() const { return wires_; }
  // The index of `wire`; -1 for a number the netlist does not use.
  int32_t indexOf(int32_t wire) const {
    if (!index_.empty() || wires_.empty()) {
      return wire >= 0 && static_cast<size_t>(wire) < index_.size()
                 ? index_[static_cast<size_t>(wire)]
                 : -1;
    }
    const auto found = std::lower_bound(wires_.begin(), wires_.end(), wire);
    return found != wires_.end() && *found == wire ? static_cast<int32_t>(found - wires_.begin())
                                                   : -1;
  }

 private:
  std::vector<int32_t> wires_;
  std::vector<int32_t> index_;  // by wire number when dense; empty otherwise
};

// A value for each used wire, kept by its index.
template <class T>
class WireTable {
 public:
  WireTable(const UsedWires& used, T initial = T()) : used_(used), values_(used.size(), initial) {}
  // REQUIRES: the netlist uses `wire`.
  T& operator[](int32_t wire) { return values_[static_cast<size_t>(used_.indexOf(wire))]; }
  const T& operator[](int32_t wire) const {
    return values_[static_cast<size_t>(used_.indexOf(wire))];
  }

 private:
  const UsedWires& used_;
  std::vector<T> values_;
};

#endif  // GATESIM_REPORTS_USED_WIRES_H
