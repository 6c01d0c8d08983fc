#ifndef GATESIM_REPORTS_BUSES_H
#define GATESIM_REPORTS_BUSES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A bus: the wires named NAME[0] .. NAME[N-1], every index present exactly once, written in
// decimal without leading zeros. bits[i] is the wire of NAME[i].
struct Bus {
  std::string name;
  std::vector<int32_t> bits;
};

// The buses among `signals` (name, wire) in their order of first appearance; a name that is not
// of the form NAME[i], or a group with a missing or repeated index, is no bus. N >= 1.
//
// NAME is everything before the last '[' and must not be empty, so `m[1][0]` is bit 0 of `m[1]`
// and `[0]` is no bit of anything. A lone NAME[0] is a bus of one bit: a vector whose width is a
// parameter can be one bit wide, and it is still the same vector to the one who wrote it.
std::vector<Bus> findBuses(const std::vector<std::pair<std::string, int32_t>>& signals);

#endif  // GATESIM_REPORTS_BUSES_H
