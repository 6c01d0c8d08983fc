#include "reports/activity.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>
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
      tallies_(wires_.size()),
      gathering_(kChunk),
      threaded_(threads > 1) {
  for (ActivityTally& tally : tallies_) tally.start(from, 2);
  counted_.assign(tallies_.size(), 1);
  all_ = selected == nullptr;
  if (selected != nullptr) {
    for (size_t i = 0; i < tallies_.size(); ++i) counted_[i] = (*selected)[i] != 0;
  }
  tail_ = gathering_.data();
  full_ = tail_ + kChunk - 1;
  if (threaded_) counting_.resize(kChunk);
}

ActivityCounter::~ActivityCounter() {
  if (counter_.joinable()) counter_.join();
}

void ActivityCounter::handOn() {
  const auto size = static_cast<size_t>(tail_ - gathering_.data());
  if (!threaded_) {
    countChunk(gathering_.data(), size);
  } else {
    if (counter_.joinable()) counter_.join();
    std::swap(gathering_, counting_);
    countingSize_ = size;
    counter_ = std::thread([this] { countChunk(counting_.data(), countingSize_); });
  }
  tail_ = gathering_.data();
  full_ = tail_ + kChunk - 1;
  time_ = -1;  // the next chunk starts with its time
}

void ActivityCounter::countChunk(const uint32_t* entries, size_t size) {
  constexpr size_t kAhead = 16;
  ActivityTally* const tallies = tallies_.data();
  int32_t time = countedTime_;
  for (size_t i = 0; i < size; ++i) {
    if (i + kAhead < size) {
      const size_t ahead = (entries[i + kAhead] & ~kTimeMark) >> 2;  // a mark's is any
      __builtin_prefetch(tallies + (ahead < tallies_.size() ? ahead : 0), 1);
    }
    const uint32_t entry = entries[i];
    if ((entry & kTimeMark) != 0) {
      time = static_cast<int32_t>(entry & ~kTimeMark);
      continue;
    }
    ActivityTally& tally = tallies[entry >> 2];
    const uint32_t v = (entry & 3) < 2 ? entry & 3 : 2;
    if (time < from_) {
      tally.start(from_, v);  // before the counts: the value alone
    } else {
      tally.store(v, time);
    }
  }
  countedTime_ = time;
}

void ActivityCounter::finish(int32_t endTime) {
  handOn();
  if (counter_.joinable()) counter_.join();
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
    switch (kIdentifierBytes.kind[byte]) {
      case 0:
        *p++ = c;
        break;
      case 1:
        *p++ = '\\';
        *p++ = c;
        break;
      default:
        *p++ = '_';
        *p++ = 'x';
        *p++ = kHex[byte >> 4];
        *p++ = kHex[byte & 15];
    }
  }
  return p;
}

char* putText(char* p, std::string_view text) { return std::copy(text.begin(), text.end(), p); }

char* putNumber(char* p, int64_t number) { return std::to_chars(p, p + 20, number).ptr; }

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
  // Each net written in place into a buffer that goes out when nearly full.
  constexpr size_t kFlushAt = size_t{1} << 16;
  constexpr size_t kEntry = 128;  // an entry's bytes besides its name
  std::string buffer(kFlushAt + kEntry, '\0');
  char* p = buffer.data();
  for (const auto& [name, index] : netNames(netlist, activity, names)) {
    const size_t room = name.size() * 4 + kEntry;
    if (static_cast<size_t>(p - buffer.data()) + room > buffer.size()) {
      out.write(buffer.data(), p - buffer.data());
      if (room > buffer.size()) buffer.resize(room);
      p = buffer.data();
    }
    const WireActivity a = activity.activity(index);
    p = putSaifIdentifier(putText(p, "    ("), name);
    p = putNumber(putText(p, "\n      (T0 "), a.t0);
    p = putNumber(putText(p, ") (T1 "), a.t1);
    p = putNumber(putText(p, ") (TX "), a.tx);
    p = putNumber(putText(p, ")\n      (TC "), a.tc);
    p = putNumber(putText(p, ") (IG "), a.ig);
    p = putText(p, ")\n    )\n");
  }
  p = putText(p, "  )\n)\n)\n");
  out.write(buffer.data(), p - buffer.data());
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
