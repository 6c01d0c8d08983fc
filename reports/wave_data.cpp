// The wave data of the waveform page: the traced rows and their changes as
// one JSON object.

#include "reports/wave_data.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "reports/markup_text.h"

char valueChar(LogicValue value) { return value == LOW ? '0' : value == HIGH ? '1' : 'x'; }

StoredSequences::StoredSequences(History& history, std::vector<uint8_t> wanted)
    : history_(history), wanted_(std::move(wanted)), units_(wanted_.size()) {}

void StoredSequences::record(int32_t wire, LogicValue value, int32_t time) {
  history_.record(wire, value, time);
  const auto w = static_cast<size_t>(wire);
  if (w >= wanted_.size() || wanted_[w] == 0) return;
  Unit& unit = units_[w];
  const char c = valueChar(value);
  if (unit.time != time) {
    unit = {time, c, 0};
  } else if (unit.second == 0) {
    unit.second = c;
  } else {
    std::string& values = sequences_[key(wire, time)];
    if (values.empty()) values = {unit.first, unit.second};
    values += c;
  }
}

const std::string* StoredSequences::valuesIn(int32_t wire, int32_t time) const {
  const auto found = sequences_.find(key(wire, time));
  return found == sequences_.end() ? nullptr : &found->second;
}

std::vector<WaveRow> waveRows(const Netlist& netlist, int32_t printFlags) {
  std::vector<WaveRow> rows;
  for (const auto& [name, wire] : netlist.inputs()) rows.push_back({wire, name, 'i'});
  if (printFlags & PRINT_INTERNAL) {
    for (size_t w = 0; w < netlist.slotCount(); ++w) {
      const auto wire = static_cast<int32_t>(w);
      if (netlist.hasWire(wire) && netlist.isInternal(wire)) {
        rows.push_back({wire, std::to_string(wire), 'w'});
      }
    }
  }
  for (const auto& [name, wire] : netlist.outputs()) rows.push_back({wire, name, 'o'});
  return rows;
}

namespace {

// Buffered writing of the JSON text: the changes of a big run are tens of
// millions of numbers.
class JsonOut {
 public:
  explicit JsonOut(std::ostream& out) : out_(out) { text_.reserve(kFlushAt + 64); }
  ~JsonOut() { flush(); }
  JsonOut& operator<<(std::string_view s) {
    text_ += s;
    check();
    return *this;
  }
  JsonOut& operator<<(char c) {
    text_ += c;
    return *this;
  }
  JsonOut& number(int64_t n) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    text_.append(digits, static_cast<size_t>(result.ptr - digits));
    check();
    return *this;
  }
  JsonOut& string(std::string_view s) {
    appendJsonString(text_, s);
    check();
    return *this;
  }
  void flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  static constexpr size_t kFlushAt = size_t{1} << 16;
  void check() {
    if (text_.size() >= kFlushAt) flush();
  }
  std::ostream& out_;
  std::string text_;
};

// The index of a bus bit: NAME[k] with k a decimal number without leading
// zeros; -1 for any other name.
int64_t busIndex(std::string_view name, std::string_view& prefix) {
  if (name.size() < 4 || name.back() != ']') return -1;
  const size_t open = name.rfind('[');
  if (open == std::string_view::npos || open == 0) return -1;
  const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return -1;
  int64_t index = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    index = index * 10 + (c - '0');
  }
  prefix = name.substr(0, open);
  return index;
}

// Buses: the rows NAME[0] to NAME[N-1], N >= 2, each index exactly once;
// in the order of their first row.
void writeBuses(JsonOut& json, const std::vector<WaveRow>& rows) {
  std::map<std::string_view, std::vector<std::pair<int64_t, size_t>>> groups;
  std::vector<std::string_view> order;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string_view prefix;
    const int64_t index = busIndex(rows[r].name, prefix);
    if (index < 0) continue;
    auto& bits = groups[prefix];
    if (bits.empty()) order.push_back(prefix);
    bits.push_back({index, r});
  }
  json << ",\"buses\":[";
  bool first = true;
  for (const std::string_view prefix : order) {
    auto& bits = groups[prefix];
    std::sort(bits.begin(), bits.end());
    bool complete = bits.size() >= 2;
    for (size_t k = 0; complete && k < bits.size(); ++k) complete = bits[k].first == static_cast<int64_t>(k);
    if (!complete) continue;
    json << (first ? "" : ",") << "{\"name\":";
    json.string(prefix) << ",\"bits\":[";
    for (size_t k = 0; k < bits.size(); ++k) {
      if (k > 0) json << ',';
      json.number(static_cast<int64_t>(bits[k].second));
    }
    json << "]}";
    first = false;
  }
  json << ']';
}

}  // namespace

void writeWaveData(std::ostream& out, const Netlist& netlist, const History& history, int32_t end,
                   const WaveOptions& options) {
  const std::vector<WaveRow> rows = waveRows(netlist, options.printFlags);
  JsonOut json(out);
  json << "{\"format\":\"gatesim-wave 1\",\"circuit\":";
  json.string(options.circuit) << ",\"end\":";
  json.number(end) << ",\"mode\":";
  json.number(options.mode) << ",\"rows\":[";
  static constexpr std::string_view kKinds[] = {"input", "internal", "output"};
  for (size_t r = 0; r < rows.size(); ++r) {
    const WaveRow& row = rows[r];
    json << (r == 0 ? "\n{\"name\":" : ",\n{\"name\":");
    json.string(row.name) << ",\"wire\":";
    json.number(row.wire) << ",\"kind\":\"" << kKinds[row.kind == 'i' ? 0 : row.kind == 'w' ? 1 : 2]
                          << "\",\"changes\":[";
    bool first = true;
    for (const Transition& entry : history.transitions(row.wire)) {
      if (entry.time > end) break;
      if (!first) json << ',';
      json.number(entry.time) << ',';
      json.number(entry.code);
      first = false;
    }
    json << "]}";
  }
  json << "],\n\"multi\":[";
  if (options.sequences != nullptr) {
    // Keyed by wire; a wire with several rows (two names) lists each.
    std::vector<std::vector<std::pair<int32_t, const std::string*>>> byWire(netlist.slotCount());
    options.sequences->forEach([&](int32_t wire, int32_t time, const std::string& values) {
      if (time <= end) byWire[static_cast<size_t>(wire)].push_back({time, &values});
    });
    bool first = true;
    for (size_t r = 0; r < rows.size(); ++r) {
      auto& units = byWire[static_cast<size_t>(rows[r].wire)];
      std::sort(units.begin(), units.end());
      for (const auto& [time, values] : units) {
        json << (first ? "[" : ",[");
        json.number(static_cast<int64_t>(r)) << ',';
        json.number(time) << ",\"" << *values << "\"]";
        first = false;
      }
    }
  }
  json << ']';
  writeBuses(json, rows);
  if (!options.stop.empty()) {
    json << ",\"stop\":";
    json.string(options.stop);
  }
  json << options.extraMembers << "}\n";
}
