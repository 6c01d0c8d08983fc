#include "reports/activity.h"

#include <algorithm>
#include <charconv>
#include <numeric>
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

void appendNumber(std::string& out, int64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

}  // namespace

ActivityCounter::ActivityCounter(const Netlist& netlist, const std::vector<uint8_t>* selected,
                                 int32_t from, ChangeListener* next, int32_t threads)
    : wires_(netlist),
      denseIndex_(wires_.denseIndex()),
      next_(next),
      from_(from),
      end_(from),
      state_(wires_.size()),
      threaded_(threads > 1),
      chunk_(threaded_ ? kChunk : kChunkAlone) {
  counted_.assign(state_.size(), 1);
  all_ = selected == nullptr;
  for (size_t i = 0; i < state_.size(); ++i) {
    if (selected != nullptr) counted_[i] = (*selected)[i] != 0;
    state_[i].last = from;
  }
  gathering_.values.reserve(chunk_);
}

ActivityCounter::~ActivityCounter() {
  if (counter_.joinable()) counter_.join();
}

void ActivityCounter::carry(size_t index) {
  for (auto& [wire, wraps] : igCarry_) {
    if (wire == index) {
      ++wraps;
      return;
    }
  }
  igCarry_.emplace_back(index, 1);
}

void ActivityCounter::handOn() {
  if (!threaded_) {
    countChunk(gathering_);
  } else {
    if (counter_.joinable()) counter_.join();
    std::swap(gathering_, counting_);
    counter_ = std::thread([this] { countChunk(counting_); });
  }
  gathering_.values.clear();
  gathering_.times.clear();
  gathering_.times.emplace_back(0, time_);
}

void ActivityCounter::countChunk(const Chunk& chunk) {
  constexpr size_t kAhead = 32;
  const size_t size = chunk.values.size();
  size_t k = 0;  // the time of value i
  for (size_t i = 0; i < size; ++i) {
    if (i + kAhead < size) __builtin_prefetch(&state_[chunk.values[i + kAhead] >> 2], 1);
    while (k + 1 < chunk.times.size() && chunk.times[k + 1].first <= i) ++k;
    const uint32_t value = chunk.values[i];
    count(value >> 2, static_cast<uint8_t>(value & 3), chunk.times[k].second);
  }
}

void ActivityCounter::count(size_t index, uint8_t v, int32_t time) {
  // Without branches, which a random mix of wires would mispredict: a new
  // time unit settles the one at `last` (its last change lasted, and the
  // value held until now); a change after another in its unit is a glitch.
  State& s = state_[index];
  const bool unit = time != s.last;
  s.tc += unit & (s.pending == 1);
  s.held[s.value] += unit ? static_cast<uint32_t>(time - s.last) : 0;
  const uint8_t pending = unit ? 0 : s.pending;
  s.last = time;
  const bool change = v != s.value;
  const uint32_t glitch = change & (pending != 0);
  s.ig += glitch;
  if (s.ig == 0 && glitch != 0) carry(index);
  s.pending = change ? ((s.value | v) < 2 ? 1 : 2) : pending;
  s.value = v;
}

void ActivityCounter::finish(int32_t endTime) {
  handOn();
  if (counter_.joinable()) counter_.join();
  end_ = std::max<int64_t>(int64_t{endTime} + 1, from_);
  for (State& s : state_) {
    s.tc += s.pending == 1;
    s.pending = 0;
    if (end_ > s.last) s.held[s.value] += static_cast<uint32_t>(end_ - s.last);
    s.last = static_cast<int32_t>(std::min<int64_t>(end_, INT32_MAX));
  }
}

WireActivity ActivityCounter::activity(size_t index) const {
  const State& s = state_[index];
  int64_t ig = s.ig;
  for (const auto& [wire, wraps] : igCarry_) {
    if (wire == index) ig += wraps << 32;
  }
  return {s.held[0], s.held[1], duration() - s.held[0] - s.held[1], s.tc, ig};
}

std::string saifIdentifier(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      out += c;
    } else if (byte > 0x20 && byte < 0x7f) {
      out += '\\';
      out += c;
    } else {
      appendHexByte(out, c, "_x");
    }
  }
  return out.empty() ? "_" : out;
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
  const SignalNames names(netlist, activity.wires());
  for (const auto& [name, index] : netNames(netlist, activity, names)) {
    const WireActivity a = activity.activity(index);
    text += "    (";
    text += saifIdentifier(name);
    text += "\n      (T0 ";
    appendNumber(text, a.t0);
    text += ") (T1 ";
    appendNumber(text, a.t1);
    text += ") (TX ";
    appendNumber(text, a.tx);
    text += ")\n      (TC ";
    appendNumber(text, a.tc);
    text += ") (IG ";
    appendNumber(text, a.ig);
    text += ")\n    )\n";
    if (text.size() >= (size_t{1} << 16)) {
      out << text;
      text.clear();
    }
  }
  text += "  )\n)\n)\n";
  out << text;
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
  const SignalNames names(netlist, wires);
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
