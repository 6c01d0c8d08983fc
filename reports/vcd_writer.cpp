#include "reports/vcd_writer.h"

#include <algorithm>
#include <cstring>

#include "netlist/text.h"
#include "reports/dump_layout.h"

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
      buffer_(kFlushAt + kSlack),
      from_(options.from),
      waiting_(options.from > 0) {
  const DumpLayout layout =
      options.names != nullptr
          ? layoutDump(netlist, *options.names, options.selected, options.buses)
          : layoutDump(netlist, SignalNames(netlist, wires_), options.selected, options.buses);
  mapReferences_ = layout.mapReferences;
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
  // The signals take the codes in order, then the vectors.
  const size_t signals = layout.wires.size();
  std::vector<size_t> indexOf(signals);
  for (size_t i = 0; i < wires_.size(); ++i) {
    if (layout.signalOf[i] >= 0) indexOf[static_cast<size_t>(layout.signalOf[i])] = i;
  }
  const auto codeOf = [&](size_t signal) {
    const Code& code = codes_[indexOf[signal]];
    return std::string_view(code.text, code.size);
  };
  for (size_t s = 0; s < signals; ++s) {
    const std::string code = identifierCode(s);
    Code& slot = codes_[indexOf[s]];
    code.copy(slot.text, code.size());
    slot.size = static_cast<uint8_t>(code.size());
    b += "$var wire 1 ";
    b += code;
    b += ' ';
    b += layout.references[s];
    b += " $end\n";
    flushIfFull();
  }
  // A name of the maps that no signal has is an alias: a second variable
  // with the same identifier code.
  for (const DumpLayout::Alias& alias : layout.aliases) {
    b += "$var wire 1 ";
    b += codeOf(alias.signal);
    b += ' ';
    b += alias.reference;
    b += " $end\n";
    flushIfFull();
  }
  if (!layout.vectors.empty()) bitOf_.resize(codes_.size());
  for (const DumpLayout::Vector& bus : layout.vectors) {
    const size_t width = bus.bits.size();
    for (size_t i = 0; i < width; ++i) {
      bitOf_[indexOf[bus.bits[i]]] = {static_cast<int32_t>(vectors_.size()),
                                      static_cast<int32_t>(width - 1 - i)};
    }
    vectors_.push_back({identifierCode(signals + vectors_.size()), std::string(width, 'x')});
    b += "$var wire " + std::to_string(width) + ' ' + vectors_.back().code + ' ' + bus.reference +
         " [" + std::to_string(width - 1) + ":0] $end\n";
    flushIfFull();
  }
  b += "$upscope $end\n$enddefinitions $end\n";
  if (waiting_) {
    before_.assign(codes_.size(), 'x');
  } else {
    b += "#0\n$dumpvars\n";
    for (size_t s = 0; s < signals; ++s) {
      b += 'x';
      b += codeOf(s);
      b += '\n';
      flushIfFull();
    }
    for (const Vector& vector : vectors_) {
      b += 'b' + vector.value + ' ' + vector.code + '\n';
      flushIfFull();
    }
    b += "$end\n";
  }
  out_.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!out_) throw WriteFailed{};
}

void VcdWriter::writeDumpvars() {
  waiting_ = false;
  stamp(from_);
  const auto put = [&](std::string_view text) {
    if (used_ + text.size() > buffer_.size()) {
      flush();
      if (text.size() > buffer_.size()) buffer_.resize(text.size());
    }
    std::copy(text.begin(), text.end(), buffer_.data() + used_);
    used_ += text.size();
  };
  put("$dumpvars\n");
  std::string line;
  for (size_t i = 0; i < codes_.size(); ++i) {
    if (codes_[i].size == 0) continue;
    line.assign(1, before_[i]).append(codes_[i].text, codes_[i].size).push_back('\n');
    put(line);
  }
  for (const Vector& vector : vectors_) put('b' + vector.value + ' ' + vector.code + '\n');
  put("$end\n");
  before_ = {};
}

void VcdWriter::recordBefore(int32_t index, LogicValue value, int32_t time) {
  if (time >= from_) {
    writeDumpvars();
    return;
  }
  const char c = kValueCharacter[value & 3];
  before_[static_cast<size_t>(index)] = c;
  if (!bitOf_.empty() && bitOf_[static_cast<size_t>(index)].bus >= 0) {
    const BitOf bit = bitOf_[static_cast<size_t>(index)];
    vectors_[static_cast<size_t>(bit.bus)].value[static_cast<size_t>(bit.place)] = c;
  }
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
  const int32_t index = denseIndex_ != nullptr ? denseIndex_[wire] : wires_.indexOf(wire);
  const Code& code = codes_[static_cast<size_t>(index)];
  if (code.size == 0) return;
  if (counter_ != nullptr) counter_->add(static_cast<uint32_t>(index), value, time);
  if (waiting_) {
    recordBefore(index, value, time);
    if (waiting_) return;
  }
  if (time != time_) stamp(time);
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
  // A run that stopped before `from` is dumped from its end.
  if (waiting_) {
    from_ = std::min(from_, endTime + 1);
    writeDumpvars();
  }
  if (time_ != int64_t{endTime} + 1) stamp(int64_t{endTime} + 1);
  flush();
  out_.flush();

}
