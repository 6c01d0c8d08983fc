// The wave data of the waveform page: the traced rows and their changes as
// one JSON object.

#include "reports/wave_data.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "reports/buses.h"
#include "reports/markup_text.h"

char valueChar(LogicValue value) { return value == LOW ? '0' : value == HIGH ? '1' : 'x'; }

namespace {

int64_t decimalDigits(int32_t n) {
  int64_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

StoredSequences::StoredSequences(const Netlist& netlist, History& history,
                                 std::vector<uint8_t> wanted)
    : netlist_(netlist), history_(history), wanted_(std::move(wanted)), units_(wanted_.size()) {}

void StoredSequences::record(int32_t wire, LogicValue value, int32_t time) {
  const int32_t index = netlist_.indexOf(wire);
  history_.record(index, value, time);
  const auto w = static_cast<size_t>(index);
  if (w >= wanted_.size() || wanted_[w] == 0) return;
  Unit& unit = units_[w];
  const char c = valueChar(value);
  const int64_t rows = wanted_[w];
  if (unit.time != time) {
    unit = {time, -1, c, 0};
    // ",TIME,CODE": a code has one or two digits.
    bytes_ += rows * (decimalDigits(time) + 4);
  } else if (unit.second == 0) {
    unit.second = c;
  } else if (unit.open < 0) {
    unit.open = static_cast<int32_t>(multi_.size());
    if (multi_.size() >= UINT32_MAX - 1) throw std::bad_alloc();  // beyond any memory here
    multi_.push_back({index, time, {unit.first, unit.second, c}});
    sorted_ = false;
    // ",[ROW,TIME,\"VVV\"]" with a row number of up to 10 digits.
    bytes_ += rows * (decimalDigits(time) + 20);
  } else {
    multi_[static_cast<size_t>(unit.open)].values += c;
    bytes_ += rows;
  }
}

void StoredSequences::sortUnits() const {
  if (sorted_) return;
  // A counting sort by wire keeps each wire's units in time order.
  std::vector<uint32_t> start(units_.size() + 1, 0);
  for (const Multi& unit : multi_) ++start[static_cast<size_t>(unit.wire) + 1];
  for (size_t w = 1; w < start.size(); ++w) start[w] += start[w - 1];
  order_.assign(multi_.size(), 0);
  for (size_t i = 0; i < multi_.size(); ++i) {
    order_[start[static_cast<size_t>(multi_[i].wire)]++] = static_cast<uint32_t>(i);
  }
  sorted_ = true;
}

const std::string* StoredSequences::valuesIn(int32_t wire, int32_t time) const {
  sortUnits();
  const int32_t index = netlist_.indexOf(wire);
  const auto found = std::lower_bound(order_.begin(), order_.end(), std::pair{index, time},
                                      [&](uint32_t i, const std::pair<int32_t, int32_t>& key) {
                                        return std::pair{multi_[i].wire, multi_[i].time} < key;
                                      });
  if (found == order_.end()) return nullptr;
  const Multi& unit = multi_[*found];
  return unit.wire == index && unit.time == time ? &unit.values : nullptr;
}

std::vector<WaveRow> waveRows(const Netlist& netlist, int32_t printFlags) {
  std::vector<WaveRow> rows;
  for (const auto& [name, wire] : netlist.inputs()) rows.push_back({wire, name, 'i'});
  if (printFlags & PRINT_INTERNAL) {
    netlist.forEachWire([&](int32_t wire, int32_t index) {
      if (netlist.isInternalIndex(index)) rows.push_back({wire, std::to_string(wire), 'w'});
    });
  }
  for (const auto& [name, wire] : netlist.outputs()) rows.push_back({wire, name, 'o'});
  return rows;
}

std::vector<uint8_t> rowsByIndex(const Netlist& netlist, int32_t printFlags) {
  std::vector<uint8_t> rows(netlist.indexCount());
  for (const WaveRow& row : waveRows(netlist, printFlags)) {
    uint8_t& count = rows[static_cast<size_t>(netlist.indexOf(row.wire))];
    if (count < 255) ++count;
  }
  return rows;
}

namespace {

// Buffered writing of the JSON text: the changes of a big run are tens of
// millions of numbers.
class JsonOut {
 public:
  explicit JsonOut(std::ostream& out) : out_(out), buffer_(kFlushAt + kSlack) {}
  ~JsonOut() { flush(); }
  JsonOut& operator<<(std::string_view s) {
    if (s.size() > kSlack) {
      flush();
      out_.write(s.data(), static_cast<std::streamsize>(s.size()));
      return *this;
    }
    std::memcpy(buffer_.data() + used_, s.data(), s.size());
    used_ += s.size();
    check();
    return *this;
  }
  JsonOut& operator<<(char c) {
    buffer_[used_++] = c;
    check();
    return *this;
  }
  JsonOut& number(int64_t n) {
    used_ = static_cast<size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + used_ + 24, n).ptr -
                                buffer_.data());
    check();
    return *this;
  }
  // One change of a row: ",time,code", or without the comma for the first.
  void change(int32_t time, TraceCode code, bool first) {
    char* p = buffer_.data() + used_;
    if (!first) *p++ = ',';
    p = std::to_chars(p, p + 12, time).ptr;
    *p++ = ',';
    p = std::to_chars(p, p + 12, code).ptr;
    used_ = static_cast<size_t>(p - buffer_.data());
    check();
  }
  JsonOut& string(std::string_view s) {
    std::string escaped;
    appendJsonString(escaped, s);
    return *this << std::string_view(escaped);
  }
  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr size_t kFlushAt = size_t{1} << 16;
  // Room past kFlushAt for the longest single write that is copied.
  static constexpr size_t kSlack = 256;
  void check() {
    if (used_ >= kFlushAt) flush();
  }
  std::ostream& out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// The buses among the rows, with row indices for bits.
void writeBuses(JsonOut& json, const std::vector<WaveRow>& rows) {
  std::vector<std::pair<std::string, int32_t>> names;
  for (size_t r = 0; r < rows.size(); ++r) names.push_back({rows[r].name, static_cast<int32_t>(r)});
  json << ",\"buses\":[";
  bool first = true;
  for (const Bus& bus : findBuses(names)) {
    json << (first ? "" : ",") << "{\"name\":";
    json.string(bus.name) << ",\"bits\":[";
    for (size_t k = 0; k < bus.bits.size(); ++k) {
      if (k > 0) json << ',';
      json.number(static_cast<int64_t>(bus.bits[k]));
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
    for (const Transition& entry : history.transitions(netlist.indexOf(row.wire))) {
      if (entry.time > end) break;
      json.change(entry.time, entry.code, first);
      first = false;
    }
    json << "]}";
  }
  json << "],\n\"multi\":[";
  if (options.sequences != nullptr) {
    // The units of each wire, as a run of the sorted list; a wire with
    // several rows (two names) lists them for each.
    std::vector<std::pair<uint32_t, uint32_t>> runs(netlist.indexCount(), {0, 0});
    std::vector<std::pair<int32_t, const std::string*>> units;
    options.sequences->forEach([&](int32_t wire, int32_t time, const std::string& values) {
      auto& run = runs[static_cast<size_t>(netlist.indexOf(wire))];
      if (run.first == run.second) run = {static_cast<uint32_t>(units.size()), static_cast<uint32_t>(units.size())};
      units.push_back({time, &values});
      ++run.second;
    });
    bool first = true;
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto [begin, endUnit] = runs[static_cast<size_t>(netlist.indexOf(rows[r].wire))];
      for (uint32_t u = begin; u < endUnit; ++u) {
        const auto& [time, values] = units[u];
        if (time > end) break;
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
  if (options.timingChecked) {
    json << ",\n\"timing\":{\"count\":";
    json.number(options.timingCount) << ",\"violations\":[";
    for (size_t i = 0; i < options.timing.size(); ++i) {
      const WaveTimingMark& mark = options.timing[i];
      json << (i == 0 ? "\n{\"kind\":" : ",\n{\"kind\":");
      json.string(mark.kind) << ",\"cell\":";
      json.string(mark.cell) << ",\"text\":";
      json.string(mark.text) << ",\"clock\":";
      json.number(mark.clock) << ",\"q\":";
      json.number(mark.q) << ",\"from\":";
      json.number(mark.from) << ",\"to\":";
      json.number(mark.to) << '}';
    }
    json << "]}";
  }
  json << options.extraMembers << "}\n";
}
