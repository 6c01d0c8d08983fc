#include "reports/vcd_writer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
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
// characters '!' to '~'. REQUIRES: n < 94^4.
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
    : out_(out), codes_(netlist.slotCount()), buffer_(kFlushAt + kSlack) {
  const SignalNames names(netlist);
  std::string b;
  const auto flushIfFull = [&] {
    if (b.size() >= kFlushAt) {
      out_.write(b.data(), static_cast<std::streamsize>(b.size()));
      b.clear();
    }
  };
  b += "$date\n\t" + options.date + "\n$end\n";
  b += "$version\n\t" + options.version + "\n$end\n";
  b += "$timescale 1ns $end\n";
  b += "$scope module " + vcdReference(options.scope) + " $end\n";
  // References distinct as a reader sees them: an escaped name that spells
  // a plain one is that same name (as in the Verilog writer).
  const size_t mapNames = netlist.inputs().size() + netlist.outputs().size();
  std::unordered_set<std::string> taken;
  taken.reserve(codes_.size() + mapNames);
  auto reference = [&](std::string base) {
    for (;;) {
      std::string candidate = vcdReference(base);
      if (taken.insert(candidate[0] == '\\' ? candidate.substr(1) : candidate).second) return candidate;
      base += '_';
    }
  };
  const auto codeOf = [&](size_t wire) { return std::string_view(codes_[wire].text, codes_[wire].size); };
  // The references of the wires that the maps name, for mapReferences().
  std::vector<uint8_t> mapped(codes_.size());
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& entry : *map) mapped[static_cast<size_t>(entry.second)] = 1;
  }
  std::unordered_map<int32_t, std::string> mappedReference;
  size_t count = 0;
  for (size_t w = 0; w < codes_.size(); ++w) {
    if (!netlist.hasWire(static_cast<int32_t>(w))) continue;
    const std::string code = identifierCode(count++);
    code.copy(codes_[w].text, code.size());
    codes_[w].size = static_cast<uint8_t>(code.size());
    b += "$var wire 1 ";
    b += code;
    b += ' ';
    const std::string wireReference = reference(names[static_cast<int32_t>(w)]);
    b += wireReference;
    if (mapped[w]) mappedReference.emplace(static_cast<int32_t>(w), wireReference);
    b += " $end\n";
    flushIfFull();
  }
  // A name of the maps that no signal has is an alias: a second variable
  // with the same identifier code.
  std::unordered_set<std::string_view> used;
  used.reserve(codes_.size() + mapNames);
  for (size_t w = 0; w < codes_.size(); ++w) {
    if (codes_[w].size != 0) used.insert(names[static_cast<int32_t>(w)]);
  }
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      if (!used.insert(name).second) {
        mapReferences_.push_back(mappedReference[wire]);
        continue;
      }
      b += "$var wire 1 ";
      b += codeOf(static_cast<size_t>(wire));
      b += ' ';
      mapReferences_.push_back(reference(name));
      b += mapReferences_.back();
      b += " $end\n";
      flushIfFull();
    }
  }
  b += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (size_t w = 0; w < codes_.size(); ++w) {
    if (codes_[w].size == 0) continue;
    b += 'x';
    b += codeOf(w);
    b += '\n';
    flushIfFull();
  }
  b += "$end\n";
  out_.write(b.data(), static_cast<std::streamsize>(b.size()));
}

void VcdWriter::stamp(int64_t time) {
  time_ = time;
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  uint64_t rest = static_cast<uint64_t>(time);
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  char* p = buffer_.data() + used_;
  *p++ = '#';
  p = std::copy(first, end, p);
  *p++ = '\n';
  used_ = static_cast<size_t>(p - buffer_.data());
}

void VcdWriter::record(int32_t wire, LogicValue value, int32_t time) {
  if (time != time_) stamp(time);
  const Code& code = codes_[static_cast<size_t>(wire)];
  char* const p = buffer_.data() + used_;
  p[0] = kValueCharacter[value & 3];
  std::memcpy(p + 1, code.text, 4);
  p[1 + code.size] = '\n';
  used_ += code.size + size_t{2};
  if (used_ >= kFlushAt) flush();
}

void VcdWriter::finish(int32_t endTime) {
  stamp(int64_t{endTime} + 1);
  flush();
  out_.flush();
}
