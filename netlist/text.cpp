#include "netlist/text.h"

#include <charconv>

void appendRight(std::string& line, std::string_view text, int64_t width) {
  if (width > static_cast<int64_t>(text.size())) {
    line.append(static_cast<size_t>(width) - text.size(), ' ');
  }
  line.append(text);
}

void appendRight(std::string& line, int64_t number, int64_t width) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  appendRight(line, std::string_view(digits, static_cast<size_t>(result.ptr - digits)), width);
}
