#include "reports/activity.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_set>

#include "netlist/text.h"
#include "reports/markup_text.h"
#include "reports/signal_names.h"

namespace {

// A string of SAIF's header, quotes included: printable ASCII, with '"' and
// '\' escaped and every other byte as \xHH.
std::string saifString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7e) {
      appendHexByte(out, c, "\\x");
    } else {
      out += c;
    }
  }
  return out + '"';
}

// The names of the counted wires: (name, index in wires()), each wire under
// its SignalNames name, then the other names of the maps (SignalNames gives
// no wire a name of the maps but the wire it maps to).
std::vector<std::pair<std::string_view, size_t>> netNames(const Netlist& netlist,
                                                          const ActivityCounter& activity,
                                                          const SignalNames& names) {
  const UsedWires& wires = activity.wires();
  std::vector<std::pair<std::string_view, size_t>> nets;
  nets.reserve(wires.size());
  for (size_t i = 0; i < wires.size(); ++i) {
    if (activity.counted(i)) nets.emplace_back(names[wires.wires()[i]], i);
  }
  std::unordered_set<std::string_view> aliases;
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      const auto index = static_cast<size_t>(wires.indexOf(wire));
      if (activity.counted(index) && name != names[wire] && aliases.insert(name).second) {
        nets.emplace_back(name, index);
      }
    }
  }
  return nets;
}

}  // namespace

ActivityCounter::ActivityCounter(const Netlist& netlist, const std::vector<uint8_t>* selected,
                                 int32_t from, int32_t threads)
    : wires_(netlist),
      denseIndex_(wires_.denseIndex()),
      from_(from),
      end_(from),
      tallies_(std::bit_ceil(wires_.size() + 1)),
      ring_(threads > 1 ? kRing : 1, std::vector<uint32_t>(kChunk)),
      beside_(threads > 1 ? std::make_unique<JobThread>(kWaiting) : nullptr) {
  for (ActivityTally& tally : tallies_) tally.start(from, 2);
  counted_.assign(wires_.size(), 1);
  all_ = selected == nullptr;
  if (selected != nullptr) {
    for (size_t i = 0; i < wires_.size(); ++i) counted_[i] = (*selected)[i] != 0;
  }
  tail_ = ring_[0].data();
  full_ = tail_ + kChunk - 1;
}

ActivityCounter::~ActivityCounter() {
  if (beside_) beside_->wait();
}

void ActivityCounter::handOn() {
  const uint32_t* const chunk = ring_[gathering_].data();
  const auto size = static_cast<size_t>(tail_ - chunk);
  if (!beside_) {
    countList(chunk, size);
  } else {
    beside_->run([this, chunk, size] { countList(chunk, size); });
    gathering_ = (gathering_ + 1) % kRing;
  }
  tail_ = ring_[gathering_].data();
  full_ = tail_ + kChunk - 1;
  time_ = -1;  // the next chunk starts with its time
}

void ActivityCounter::countList(const uint32_t* entries, size_t size) {
  // The tallies a few entries ahead are fetched while these are counted
  // (tallies_ has room for any index a mask leaves, a mark's included).
  constexpr size_t kAhead = 16;
  ActivityTally* const tallies = tallies_.data();
  const size_t mask = tallies_.size() - 1;
  const int32_t from = from_;
  int32_t time = countedTime_;
  const size_t ahead = size > kAhead ? size - kAhead : 0;
  for (size_t i = 0; i < size; ++i) {
    if (i < ahead) __builtin_prefetch(tallies + ((entries[i + kAhead] >> 2) & mask), 1);
    const uint32_t entry = entries[i];
    if ((entry & kTimeMark) != 0) {
      time = static_cast<int32_t>(entry & ~kTimeMark);
    } else if (time >= from) {
      tallies[entry >> 2].store(entry & 3, time);
    } else {
      tallies[entry >> 2].start(from, entry & 3);  // before the counts: the value alone
    }
  }
  countedTime_ = time;
}

void ActivityCounter::finish(int32_t endTime) {
  if (tail_ != ring_[gathering_].data()) handOn();
  if (beside_) beside_->wait();
  end_ = std::max<int64_t>(int64_t{endTime} + 1, from_);
}

WireActivity ActivityTally::activity(int32_t from, int64_t end) const {
  // The last change lasts: its value is held to the end.
  const auto since = static_cast<uint32_t>(end - last);
  WireActivity a;
  a.t0 = static_cast<uint32_t>(held[0] + (value == 0 ? since : 0));
  a.t1 = static_cast<uint32_t>(held[1] + (value == 1 ? since : 0));
  a.tx = end - from - a.t0 - a.t1;
  a.tc = int64_t{tc} + toggle;
  a.ig = int64_t{igHigh} << 32 | ig;
  return a;
}

namespace {

// How SAIF writes each byte of a name: 0 as it is, 1 after a backslash, 2
// as _xHH.
struct IdentifierBytes {
  constexpr IdentifierBytes() {
    for (int c = 0; c < 256; ++c) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_';
      kind[c] = plain ? 0 : c > 0x20 && c < 0x7f ? 1 : 2;
    }
  }
  uint8_t kind[256] = {};
};
constexpr IdentifierBytes kIdentifierBytes;

// Writes `name` as a SAIF identifier at `p` (at most 4 bytes a byte of the
// name, or 1 for an empty name); returns the end.
char* putSaifIdentifier(char* p, std::string_view name) {
  constexpr char kHex[] = "0123456789abcdef";
  if (name.empty()) {
    *p++ = '_';
    return p;
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const uint8_t kind = kIdentifierBytes.kind[byte];
    if (kind == 0) {
      *p++ = c;
    } else if (kind == 1) {
      *p++ = '\\';
      *p++ = c;
    } else {
      *p++ = '_';
      *p++ = 'x';
      *p++ = kHex[byte >> 4];
      *p++ = kHex[byte & 15];
    }
  }
  return p;
}

// A piece of text of a size known here, copied at once.
template <size_t N>
char* putText(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// The counts are mostly small numbers: one or two digits at once.
char* putNumber(char* p, int64_t number) {
  if (number < 10) {
    *p = static_cast<char>('0' + number);
    return p + 1;
  }
  if (number < 100) {
    p[0] = static_cast<char>('0' + number / 10);
    p[1] = static_cast<char>('0' + number % 10);
    return p + 2;
  }
  return std::to_chars(p, p + 20, number).ptr;
}

}  // namespace

std::string saifIdentifier(std::string_view name) {
  std::string out(name.size() * 4 + 1, '\0');
  out.resize(static_cast<size_t>(putSaifIdentifier(out.data(), name) - out.data()));
  return out;
}

void writeSaif(std::ostream& out, const Netlist& netlist, const ActivityCounter& activity,
               const ActivityReportOptions& options) {
  std::string text = "(SAIFILE\n(SAIFVERSION \"2.0\")\n(DIRECTION \"backward\")\n";
  text += "(DESIGN " + saifString(options.design) + ")\n";
  text += "(DATE " + saifString(options.date) + ")\n";
  text += "(VENDOR \"gatesim\")\n";
  text += "(PROGRAM_NAME " + saifString(options.program) + ")\n";
  text += "(VERSION " + saifString(options.version) + ")\n";
  text += "(DIVIDER / )\n(TIMESCALE 1 ns)\n";
  text += "(DURATION " + std::to_string(activity.duration()) + ")\n";
  text += "(INSTANCE " + saifIdentifier(options.design) + "\n  (NET\n";
  out << text;
  std::optional<SignalNames> own;
  const SignalNames& names =
      options.names != nullptr ? *options.names : own.emplace(netlist, activity.wires());
  // The nets in parts, each written in place into a text of its own by a
  // thread of its own when there are threads (the nets of 100,000 wires
  // are some 7 MB), then written out in order.
  const std::vector<std::pair<std::string_view, size_t>> nets = netNames(netlist, activity, names);
  constexpr size_t kEntry = 128;  // an entry's bytes besides its name
  constexpr size_t kPartNets = 16384;
  const size_t parts = std::clamp<size_t>(nets.size() / kPartNets, 1,
                                          static_cast<size_t>(std::max(options.threads, 1)));
  std::vector<std::string> texts(parts);
  const auto write = [&](size_t part) {
    const size_t first = nets.size() * part / parts;
    const size_t last = nets.size() * (part + 1) / parts;
    size_t room = 0;
    for (size_t k = first; k < last; ++k) room += nets[k].first.size() * 4 + kEntry;
    std::string& buffer = texts[part];
    buffer.resize(room);
    char* p = buffer.data();
    for (size_t k = first; k < last; ++k) {
      const WireActivity a = activity.activity(nets[k].second);
      p = putSaifIdentifier(putText(p, "    ("), nets[k].first);
      p = putNumber(putText(p, "\n      (T0 "), a.t0);
      p = putNumber(putText(p, ") (T1 "), a.t1);
      p = putNumber(putText(p, ") (TX "), a.tx);
      p = putNumber(putText(p, ")\n      (TC "), a.tc);
      p = putNumber(putText(p, ") (IG "), a.ig);
      p = putText(p, ")\n    )\n");
    }
    buffer.resize(static_cast<size_t>(p - buffer.data()));
  };
  {
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < parts; ++part) helpers.emplace_back(write, part);
    write(0);
    for (std::thread& helper : helpers) helper.join();
  }
  for (const std::string& part : texts) out.write(part.data(), static_cast<std::streamsize>(part.size()));
  out << "  )\n)\n)\n";
}

bool parseActivityFormat(std::string_view text, ActivityFormat& format) {
  if (text == "saif") {
    format = ActivityFormat::Saif;
  } else if (text == "text") {
    format = ActivityFormat::Text;
  } else if (text == "json") {
    format = ActivityFormat::Json;
  } else {
    return false;
  }
  return true;
}

void writeActivityTable(std::ostream& out, const Netlist& netlist, const ActivityCounter& activity,
                        const ActivityReportOptions& options, ActivityFormat format) {
  const UsedWires& wires = activity.wires();
  std::optional<SignalNames> own;
  const SignalNames& names =
      options.names != nullptr ? *options.names : own.emplace(netlist, wires);
  std::vector<size_t> rows;
  WireActivity total;
  for (size_t i = 0; i < wires.size(); ++i) {
    if (!activity.counted(i)) continue;
    rows.push_back(i);
    const WireActivity a = activity.activity(i);
    total.t0 += a.t0;
    total.t1 += a.t1;
    total.tx += a.tx;
    total.tc += a.tc;
    total.ig += a.ig;
  }
  // The wires of most activity: the most changes first, then by number.
  std::vector<size_t> most = rows;
  const auto changes = [&](size_t i) {
    const WireActivity a = activity.activity(i);
    return a.tc + a.ig;
  };
  const size_t shown = std::min(options.mostActive, most.size());
  std::partial_sort(most.begin(), most.begin() + static_cast<std::ptrdiff_t>(shown), most.end(),
                    [&](size_t a, size_t b) {
                      const int64_t ca = changes(a), cb = changes(b);
                      return ca != cb ? ca > cb : a < b;
                    });
  most.resize(shown);
  const int64_t first = activity.from();
  const int64_t last = first + activity.duration() - 1;

  if (format == ActivityFormat::Json) {
    std::string text = "{\"format\":\"gatesim-activity\",\"version\":1,\"design\":";
    appendJsonString(text, options.design);
    text += ",\"timescale\":\"1 ns\",\"from\":" + std::to_string(first) +
            ",\"duration\":" + std::to_string(activity.duration());
    const auto counts = [](std::string& t, const WireActivity& a) {
      t += "\"T0\":" + std::to_string(a.t0) + ",\"T1\":" + std::to_string(a.t1) +
           ",\"TX\":" + std::to_string(a.tx) + ",\"TC\":" + std::to_string(a.tc) +
           ",\"IG\":" + std::to_string(a.ig);
    };
    text += ",\"totals\":{\"wires\":" + std::to_string(rows.size()) + ',';
    counts(text, total);
    text += "},\"most_active\":[";
    for (size_t k = 0; k < most.size(); ++k) {
      text += k > 0 ? ",{\"name\":" : "{\"name\":";
      appendJsonString(text, names[wires.wires()[most[k]]]);
      text += ",\"changes\":" + std::to_string(changes(most[k])) + '}';
    }
    text += "],\"wires\":[";
    out << text;
    for (size_t k = 0; k < rows.size(); ++k) {
      text = k > 0 ? ",\n{\"name\":" : "\n{\"name\":";
      appendJsonString(text, names[wires.wires()[rows[k]]]);
      text += ",\"wire\":" + std::to_string(wires.wires()[rows[k]]) + ',';
      counts(text, activity.activity(rows[k]));
      text += '}';
      out << text;
    }
    out << "]}\n";
    return;
  }

  // Text: the names right-aligned as in gatesim's traces, the numbers in
  // columns as wide as their widest.
  std::vector<std::string> shownNames(rows.size());
  size_t nameWidth = std::string_view("total").size();
  for (size_t k = 0; k < rows.size(); ++k) {
    appendPrintable(shownNames[k], names[wires.wires()[rows[k]]]);
    nameWidth = std::max(nameWidth, printableLength(names[wires.wires()[rows[k]]]));
  }
  const int64_t width = static_cast<int64_t>(std::max<size_t>(
      5, std::to_string(std::max({total.t0, total.t1, total.tx, total.tc, total.ig})).size() + 1));
  const auto row = [&](std::string& line, const WireActivity& a) {
    for (const int64_t n : {a.t0, a.t1, a.tx, a.tc, a.ig}) appendRight(line, n, width);
    line += '\n';
  };
  std::string text = "switching activity of ";
  appendPrintable(text, options.design);
  text += ": time units " + std::to_string(first) + " to " + std::to_string(last) + ", " +
          std::to_string(activity.duration()) + " units of 1 ns\n";
  text += "T0, T1, TX: units at 0, 1, x; TC: lasting changes 0-1 and 1-0; IG: changes that do "
          "not last a whole unit\n\n";
  appendRight(text, "wire", static_cast<int64_t>(nameWidth));
  for (const char* column : {"T0", "T1", "TX", "TC", "IG"}) appendRight(text, column, width);
  text += '\n';
  out << text;
  for (size_t k = 0; k < rows.size(); ++k) {
    text.clear();
    appendPrintableRight(text, names[wires.wires()[rows[k]]], static_cast<int64_t>(nameWidth));
    row(text, activity.activity(rows[k]));
    out << text;
  }
  text.clear();
  appendRight(text, "total", static_cast<int64_t>(nameWidth));
  row(text, total);
  text += "\n" + std::to_string(rows.size()) + " wires; most active (TC + IG):";
  for (const size_t i : most) {
    text += ' ';
    appendPrintable(text, names[wires.wires()[i]]);
    text += " (" + std::to_string(changes(i)) + ")";
  }
  text += '\n';
  out << text;
}

void writeActivity(std::ostream& out, const Netlist& netlist, const ActivityCounter& activity,
                   const ActivityReportOptions& options, ActivityFormat format) {
  if (format == ActivityFormat::Saif) {
    writeSaif(out, netlist, activity, options);
  } else {
    writeActivityTable(out, netlist, activity, options, format);
  }
}
