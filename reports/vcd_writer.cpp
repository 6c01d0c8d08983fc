#include "reports/vcd_writer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "netlist/text.h"
#include "reports/buses.h"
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
  // An empty name (a scope named after the base name "dir/") has no escaped
  // form: a lone backslash is no identifier.
  if (name.empty()) return "_";
  if (isPlainIdentifier(name)) return std::string(name);
  std::string escaped = "\\";
  for (const char c : name) {
    if (c == '\\' || c == '"') {
      // As Icarus Verilog writes them inside an escaped name.
      escaped += '\\';
      escaped += c;
    } else {
      appendHexEscaped(escaped, std::string_view(&c, 1), "_x", [](unsigned char byte) {
        return byte > 0x20 && byte < 0x7f && byte != '`';
      });
    }
  }
  return escaped;
}

std::string vcdText(std::string_view text) {
  std::string escaped;
  appendHexEscaped(escaped, text, "\\x",
                   [](unsigned char byte) { return byte >= 0x20 && byte < 0x7f && byte != '$'; });
  return escaped;
}

VcdWriter::VcdWriter(const Netlist& netlist, const VcdOptions& options, std::ostream& out)
    : out_(out),
      wires_(netlist),
      denseIndex_(wires_.denseIndex()),
      codes_(wires_.size()),
      buffer_(kFlushAt + kSlack) {
  const SignalNames names(netlist, wires_);
  std::string b;
  const auto flushIfFull = [&] {
    if (b.size() >= kFlushAt) {
      out_.write(b.data(), static_cast<std::streamsize>(b.size()));
      b.clear();
      if (!out_) throw WriteFailed{};
    }
  };
  b += "$date\n\t" + vcdText(options.date) + "\n$end\n";
  b += "$version\n\t" + vcdText(options.version) + "\n$end\n";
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
  const auto codeOf = [&](size_t i) { return std::string_view(codes_[i].text, codes_[i].size); };
  // The references of the wires that the maps name, for mapReferences().
  std::vector<uint8_t> mapped(codes_.size());
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& entry : *map) mapped[static_cast<size_t>(wires_.indexOf(entry.second))] = 1;
  }
  std::unordered_map<int32_t, std::string> mappedReference;
  for (size_t i = 0; i < codes_.size(); ++i) {
    const int32_t wire = wires_.wires()[i];
    const std::string code = identifierCode(i);
    code.copy(codes_[i].text, code.size());
    codes_[i].size = static_cast<uint8_t>(code.size());
    b += "$var wire 1 ";
    b += code;
    b += ' ';
    const std::string wireReference = reference(names[wire]);
    b += wireReference;
    if (mapped[i]) mappedReference.emplace(wire, wireReference);
    b += " $end\n";
    flushIfFull();
  }
  // A name of the maps that no signal has is an alias: a second variable
  // with the same identifier code.
  std::unordered_set<std::string_view> used;
  used.reserve(codes_.size() + mapNames);
  for (const int32_t wire : wires_.wires()) used.insert(names[wire]);
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      if (!used.insert(name).second) {
        mapReferences_.push_back(mappedReference[wire]);
        continue;
      }
      b += "$var wire 1 ";
      b += codeOf(static_cast<size_t>(wires_.indexOf(wire)));
      b += ' ';
      mapReferences_.push_back(reference(name));
      b += mapReferences_.back();
      b += " $end\n";
      flushIfFull();
    }
  }
  if (options.buses) {
    std::vector<std::pair<std::string, int32_t>> signals;
    signals.reserve(codes_.size());
    for (const int32_t wire : wires_.wires()) signals.emplace_back(names[wire], wire);
    const std::vector<Bus> buses = findBuses(signals);
    if (!buses.empty()) bitOf_.resize(codes_.size());
    for (const Bus& bus : buses) {
      const size_t width = bus.bits.size();
      for (size_t i = 0; i < width; ++i) {
        bitOf_[static_cast<size_t>(wires_.indexOf(bus.bits[i]))] = {static_cast<int32_t>(vectors_.size()),
                                                    static_cast<int32_t>(width - 1 - i)};
      }
      vectors_.push_back({identifierCode(codes_.size() + vectors_.size()), std::string(width, 'x')});
      b += "$var wire " + std::to_string(width) + ' ' + vectors_.back().code + ' ' +
           reference(bus.name) + " [" + std::to_string(width - 1) + ":0] $end\n";
      flushIfFull();
    }
  }
  b += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
  for (size_t i = 0; i < codes_.size(); ++i) {
    b += 'x';
    b += codeOf(i);
    b += '\n';
    flushIfFull();
  }
  for (const Vector& vector : vectors_) {
    b += 'b' + vector.value + ' ' + vector.code + '\n';
    flushIfFull();
  }
  b += "$end\n";
  out_.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!out_) throw WriteFailed{};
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
  const int32_t index = denseIndex_ != nullptr ? denseIndex_[wire] : wires_.indexOf(wire);
  const Code& code = codes_[static_cast<size_t>(index)];
  char* const p = buffer_.data() + used_;
  p[0] = kValueCharacter[value & 3];
  std::memcpy(p + 1, code.text, 4);
  p[1 + code.size] = '\n';
  used_ += code.size + size_t{2};
  if (!bitOf_.empty() && bitOf_[static_cast<size_t>(index)].bus >= 0) {
    const BitOf bit = bitOf_[static_cast<size_t>(index)];
    vectors_[static_cast<size_t>(bit.bus)].value[static_cast<size_t>(bit.place)] = kValueCharacter[value & 3];
    writeVector(static_cast<size_t>(bit.bus));
  }
  if (used_ >= kFlushAt) flush();
}

void VcdWriter::writeVector(size_t bus) {
  const Vector& vector = vectors_[bus];
  const size_t size = vector.value.size() + vector.code.size() + 3;
  if (used_ + size > buffer_.size()) {
    flush();
    if (size > buffer_.size()) buffer_.resize(size);
  }
  char* p = buffer_.data() + used_;
  *p++ = 'b';
  p = std::copy(vector.value.begin(), vector.value.end(), p);
  *p++ = ' ';
  p = std::copy(vector.code.begin(), vector.code.end(), p);
  *p++ = '\n';
  used_ = static_cast<size_t>(p - buffer_.data());
}

void VcdWriter::finish(int32_t endTime) {
  stamp(int64_t{endTime} + 1);
  flush();
  out_.flush();
}
