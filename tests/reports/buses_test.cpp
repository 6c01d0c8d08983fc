#include "reports/buses.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The buses written as "name:w,w,w" (bits from 0 up), separated by spaces.
std::string busesOf(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int32_t>> signals;
  for (size_t i = 0; i < names.size(); ++i) signals.emplace_back(names[i], static_cast<int32_t>(i + 10));
  std::ostringstream out;
  for (const Bus& bus : findBuses(signals)) {
    out << (out.tellp() > 0 ? " " : "") << bus.name << ':';
    for (size_t i = 0; i < bus.bits.size(); ++i) out << (i ? "," : "") << bus.bits[i];
  }
  return out.str();
}

TEST(FindBuses, Groupings) {
  const struct {
    std::vector<std::string> names;
    std::string buses;
  } cases[] = {
      // Bits in any order, among other signals; bits[i] is the wire of NAME[i].
      {{"clk", "q[1]", "q[0]", "en", "q[2]"}, "q:12,11,14"},
      // Buses in the order of their first bit.
      {{"b[0]", "a[0]", "b[1]", "a[1]"}, "b:10,12 a:11,13"},
      // A lone bit 0 is a bus of one bit; a lone bit 1 is not.
      {{"a[0]"}, "a:10"},
      {{"a[1]"}, ""},
      // A gap or a repeated index spoils the whole group, not its neighbours.
      {{"a[0]", "a[2]", "b[0]"}, "b:12"},
      {{"a[0]", "a[1]", "a[1]"}, ""},
      // Decimal without leading zeros or signs, nothing after the ']'.
      {{"a[0]", "a[01]"}, "a:10"},
      {{"a[00]"}, ""},
      {{"a[+0]", "a[-0]", "a[0x0]", "a[ 0]", "a[]", "a[0]x"}, ""},
      // An index far beyond the group's size is a gap, not one that wraps around.
      {{"a[0]", "a[18446744073709551617]"}, ""},
      {{"a[18446744073709551616]", "a[0]"}, ""},
      // The last '[' opens the index: brackets before it belong to NAME.
      {{"m[1][0]", "m[1][1]", "m[0][0]"}, "m[1]:10,11 m[0]:12"},
      {{"m[1]"}, ""},
      {{"a]b[0]"}, "a]b:10"},
      // No empty NAME, and a plain name is no bit.
      {{"[0]", "a", "a0", "w5"}, ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& n : c.names) joined += n + " ";
    EXPECT_EQ(busesOf(c.names), c.buses) << joined;
  }
}

}  // namespace
