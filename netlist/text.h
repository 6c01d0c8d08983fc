#ifndef GATESIM_NETLIST_TEXT_H
#define GATESIM_NETLIST_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

// Text helpers shared by the messages and the reports.

// Appends `text` to `line` right-aligned in a field of `width` characters,
// padded with spaces on the left; text wider than the field is appended whole.
void appendRight(std::string& line, std::string_view text, int64_t width);

// The same for a number written in decimal.
void appendRight(std::string& line, int64_t number, int64_t width);

#endif  // GATESIM_NETLIST_TEXT_H
