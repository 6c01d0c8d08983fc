#include "netlist/text.h"

#include <charconv>
#include <ostream>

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

namespace {

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

void appendHexByte(std::string& line, char c, std::string_view prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(c);
  line += prefix;
  line += kHex[byte >> 4];
  line += kHex[byte & 15];
}

void appendPrintable(std::string& line, std::string_view text) {
  appendHexEscaped(line, text, "\\x",
                   [](unsigned char byte) { return !isControl(static_cast<char>(byte)); });
}

std::string printableString(std::string_view text) {
  std::string line;
  appendPrintable(line, text);
  return line;
}

size_t printableLength(std::string_view text) {
  size_t length = text.size();
  for (const char c : text) length += isControl(c) ? 3 : 0;
  return length;
}

void appendPrintableRight(std::string& line, std::string_view text, int64_t width) {
  const size_t length = printableLength(text);
  if (width > static_cast<int64_t>(length)) line.append(static_cast<size_t>(width) - length, ' ');
  appendPrintable(line, text);
}

std::ostream& operator<<(std::ostream& out, Printable p) {
  if (printableLength(p.text) == p.text.size()) return out << p.text;
  std::string escaped;
  appendPrintable(escaped, p.text);
  return out << escaped;
}
