#ifndef GATESIM_NETLIST_TEXT_H
#define GATESIM_NETLIST_TEXT_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// Text helpers shared by the messages and the reports.

// Appends `text` to `line` right-aligned in a field of `width` characters,
// padded with spaces on the left; text wider than the field is appended whole.
void appendRight(std::string& line, std::string_view text, int64_t width);

// The same for a number written in decimal.
void appendRight(std::string& line, int64_t number, int64_t width);

// Appends the hex form of one byte: `prefix` and two lower-case hex digits.
void appendHexByte(std::string& line, char c, std::string_view prefix);

// Appends `text` to `line` with every byte for which keep(byte) is false
// written as appendHexByte writes it: the common form of the escaping
// functions of the messages and of the writers.
template <class Keep>
void appendHexEscaped(std::string& line, std::string_view text, std::string_view prefix,
                      Keep keep) {
  for (const char c : text) {
    if (keep(static_cast<unsigned char>(c))) {
      line += c;
    } else {
      appendHexByte(line, c, prefix);
    }
  }
}

// Text taken from an input file, made safe for a terminal: every byte 0x00
// to 0x1f and 0x7f is written as \xHH (two lower-case hex digits), so that
// a file cannot send control sequences to the terminal through a message or
// a wire name. Every other byte, UTF-8 included, is written as it is.
struct Printable {
  std::string_view text;
};
inline Printable printable(std::string_view text) { return {text}; }
std::ostream& operator<<(std::ostream& out, Printable p);
// Appends the printable form of `text` to `line`.
void appendPrintable(std::string& line, std::string_view text);
// The printable form of `text`.
std::string printableString(std::string_view text);
// The length of the printable form of `text`.
size_t printableLength(std::string_view text);
// The same as appendRight, for the printable form of `text`.
void appendPrintableRight(std::string& line, std::string_view text, int64_t width);

#endif  // GATESIM_NETLIST_TEXT_H
