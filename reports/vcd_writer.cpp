#include "reports/vcd_writer.h"

#include <unordered_set>

#include "netlist/text.h"
#include "reports/signal_names.h"

namespace {

bool isPlainIdentifier(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '$') return false;
  }
  return true;
}

// The identifier code of the n-th variable: base 94 over the printable
// characters '!' to '~'.
std::string identifierCode(size_t n) {
  std::string code;
  do {
    code += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n > 0);
  return code;
}

constexpr char kValueCharacter[] = {'0', '1', 'x', 'x'};

}  // namespace

std::string vcdReference(std::string_view name) {
  if (isPlainIdentifier(name)) return std::string(name);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped = "\\";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      // As Icarus Verilog writes them inside an escaped name.
      escaped += '\\';
      escaped += c;
    } else if (byte > 0x20 && byte < 0x7f && c != '`') {
      escaped += c;
    } else {
      escaped += "_x";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

VcdWriter::VcdWriter(const Netlist& netlist, const VcdOptions& options, std::ostream& out)
    : out_(out), codes_(netlist.slotCount()) {
  const SignalNames names(netlist);
  std::string& b = buffer_;
  b += "$date\n\t" + options.date + "\n$end\n";
  b += "$version\n\t" + options.version + "\n$end\n";
  b += "$timescale 1ns $end\n";
  b += "$scope module " + vcdReference(options.scope) + " $end\n";
  // References distinct as a reader sees them: an escaped name that spells
  // a plain one is that same name (as in the Verilog writer).
  std::unordered_set<std::string> taken;
  auto reference = [&](std::string base) {
    for (;;) {
      std::string candidate = vcdReference(base);
      if (taken.insert(candidate[0] == '\\' ? candidate.substr(1) : candidate).second) return candidate;
      base += '_';
    }
  };
  size_t count = 0;
  for (size_t w = 0; w < codes_.size(); ++w) {
    if (!netlist.hasWire(static_cast<int32_t>(w))) continue;
    codes_[w] = identifierCode(count++);
    b += "$var wire 1 " + codes_[w] + " " + reference(names[static_cast<int32_t>(w)]) + " $end\n";
    flushIfFull();
  }
  // A name of the maps that no signal has is an alias: a second variable
  // with the same identifier code.
  std::unordered_set<std::string_view> used;
  for (size_t w = 0; w < codes_.size(); ++w) {
    if (!codes_[w].empty()) used.insert(names[static_cast<int32_t>(w)]);
  }
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      if (!used.insert(name).second) continue;
      b += "$var wire 1 " + codes_[wire] + " " + reference(name) + " $end\n";
      flushIfFull();
    }
  }
  b += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (const std::string& code : codes_) {
    if (code.empty()) continue;
    b += 'x';
    b += code;
    b += '\n';
    flushIfFull();
  }
  b += "$end\n";
}

void VcdWriter::stamp(int64_t time) {
  time_ = time;
  buffer_ += '#';
  appendRight(buffer_, time, 0);
  buffer_ += '\n';
}

void VcdWriter::record(int32_t wire, LogicValue value, int32_t time) {
  if (time != time_) stamp(time);
  buffer_ += kValueCharacter[value & 3];
  buffer_ += codes_[static_cast<size_t>(wire)];
  buffer_ += '\n';
  flushIfFull();
}

void VcdWriter::finish(int32_t endTime) {
  stamp(int64_t{endTime} + 1);
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  out_.flush();
}
