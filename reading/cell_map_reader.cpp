// Reads a cell map, and checks it against the circuit it describes.

#include "reading/cell_map_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <ostream>
#include <unordered_map>

#include "netlist/text.h"

namespace {

constexpr size_t kMaxErrorLines = 20;
constexpr std::string_view kHeader = "# gatesim cell map, version ";
// More wires than any model has: a longer gates= list is malformed.
constexpr size_t kMostModelWires = 64;

// Counts the errors of one read and writes the first kMaxErrorLines.
class Errors {
 public:
  Errors(std::string_view fileName, std::ostream& err) : fileName_(fileName), err_(err) {}
  std::ostream* line(int64_t line) {
    if (++count_ > kMaxErrorLines) return nullptr;
    err_ << fileName_ << ':' << line << ": error: ";
    return &err_;
  }
  // Writes the count of the errors left out; true when there were none.
  bool finish(std::string_view what) {
    if (count_ > kMaxErrorLines) {
      err_ << fileName_ << ": error: " << count_ - kMaxErrorLines << " more " << what << "\n";
    }
    return count_ == 0;
  }

 private:
  std::string_view fileName_;
  std::ostream& err_;
  size_t count_ = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A token quoted for a message, its control bytes escaped.
struct Quoted {
  std::string_view text;
};
std::ostream& operator<<(std::ostream& out, Quoted q) { return out << '"' << printable(q.text) << '"'; }

bool parseWire(std::string_view text, int32_t& wire) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, wire);
  return ec == std::errc() && ptr == end && wire >= 0 && wire <= MAX_WIRE_NUMBER;
}

// Reads "A,B-C,..." into `wires`; false, with the item at fault in `bad`,
// for a malformed item or more than kMostModelWires wires.
bool parseWireList(std::string_view text, std::vector<int32_t>& wires, std::string_view& bad) {
  wires.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = text.substr(start, comma - start);
    bad = item;
    const size_t dash = item.find('-');
    int32_t first = 0;
    int32_t last = 0;
    if (dash == std::string_view::npos) {
      if (!parseWire(item, first)) return false;
      last = first;
    } else if (!parseWire(item.substr(0, dash), first) || !parseWire(item.substr(dash + 1), last) ||
               last < first) {
      return false;
    }
    if (static_cast<size_t>(last - first) + 1 > kMostModelWires - wires.size()) {
      bad = text;
      return false;
    }
    for (int32_t w = first; w <= last; ++w) wires.push_back(w);
    start = comma + 1;
  }
  return true;
}

// The KEY=VALUE fields of a line: a handful, looked up in turn.
class Fields {
 public:
  // False when `key` is there already.
  bool emplace(std::string_view key, std::string_view value) {
    if (count(key)) return false;
    fields_.emplace_back(key, value);
    return true;
  }
  bool count(std::string_view key) const { return get(key) != nullptr; }
  const std::string_view* get(std::string_view key) const {
    for (const auto& [k, v] : fields_) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // The value of `key`; empty when it is not there.
  std::string_view operator[](std::string_view key) const {
    const std::string_view* value = get(key);
    return value == nullptr ? std::string_view() : *value;
  }

 private:
  std::vector<std::pair<std::string_view, std::string_view>> fields_;
};

// One cell line's fields, as they are parsed.
class LineParser {
 public:
  LineParser(std::string_view line, int64_t number, Errors& errors)
      : line_(line), number_(number), errors_(errors) {}

  // Parses the line into `cell`; false after its error.
  bool parse(StorageCell& cell) {
    std::vector<std::string_view> tokens;
    for (size_t i = 0; i < line_.size();) {
      while (i < line_.size() && isBlank(line_[i])) ++i;
      const size_t start = i;
      while (i < line_.size() && !isBlank(line_[i])) ++i;
      if (i > start) tokens.push_back(line_.substr(start, i - start));
    }
    for (const std::string_view token : tokens) {
      for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return fail() << "the token " << Quoted{token}
                                                       << " holds a control byte\n", false;
      }
    }
    cell.line = number_;
    cell.name = std::string(tokens[0]);
    if (tokens.size() < 3) {
      return fail() << "cell " << Quoted{tokens[0]}
                    << " ends early: a cell line is NAME KIND EDGE and its fields\n",
             false;
    }
    if (tokens[1] == "flipflop") {
      cell.kind = CellKind::FLIPFLOP;
      if (tokens[2] == "falling") {
        cell.flags |= storage::CLOCK_LOW;
      } else if (tokens[2] != "rising") {
        return fail() << "the edge " << Quoted{tokens[2]}
                      << " of a flip-flop is neither rising nor falling\n",
               false;
      }
    } else if (tokens[1] == "latch") {
      cell.kind = CellKind::LATCH;
      if (tokens[2] == "low") {
        cell.flags |= storage::CLOCK_LOW;
      } else if (tokens[2] != "high") {
        return fail() << "the level " << Quoted{tokens[2]}
                      << " at which a latch is open is neither high nor low\n",
               false;
      }
    } else {
      return fail() << "the kind " << Quoted{tokens[1]} << " is neither flipflop nor latch\n",
             false;
    }
    const std::string_view clockKey = cell.kind == CellKind::LATCH ? "enable" : "clock";
    Fields fields;
    for (size_t i = 3; i < tokens.size(); ++i) {
      const std::string_view token = tokens[i];
      const size_t equals = token.find('=');
      const std::string_view key = token.substr(0, equals);
      if (equals == std::string_view::npos ||
          !(key == "d" || key == clockKey || key == "set" || key == "reset" || key == "init" ||
            key == "power_on" || key == "q" || key == "qn" || key == "gates")) {
        return fail() << Quoted{token} << " is not a field of a "
                      << (cell.kind == CellKind::LATCH ? "latch" : "flip-flop")
                      << " (d, " << clockKey
                      << ", set, reset, init, power_on, q, qn, gates, each as KEY=VALUE)\n",
               false;
      }
      if (!fields.emplace(key, token.substr(equals + 1))) {
        return fail() << "the field " << Quoted{token} << " is given twice\n", false;
      }
    }
    for (const std::string_view key : {std::string_view("d"), clockKey, std::string_view("q"),
                                        std::string_view("qn"), std::string_view("gates")}) {
      if (!fields.count(key)) {
        return fail() << "cell " << Quoted{cell.name} << " lacks its field " << key << "=\n",
               false;
      }
    }
    if (!wire(fields, "d", cell.d) || !wire(fields, clockKey, cell.clock) ||
        !wire(fields, "q", cell.q) || !wire(fields, "qn", cell.qn) ||
        !control(fields, "set", storage::HAS_SET, storage::SET_LOW, cell.set, cell.flags) ||
        !control(fields, "reset", storage::HAS_RESET, storage::RESET_LOW, cell.reset, cell.flags)) {
      return false;
    }
    if (fields.count("init") != fields.count("power_on")) {
      return fail() << "cell " << Quoted{cell.name}
                    << " has one of init= and power_on= without the other\n",
             false;
    }
    if (fields.count("init")) {
      const std::string_view init = fields["init"];
      if (init != "0" && init != "1") {
        return fail() << "the value " << Quoted{init} << " of init= is neither 0 nor 1\n", false;
      }
      cell.init = static_cast<uint8_t>(init[0] - '0');
      if (!wire(fields, "power_on", cell.powerOn)) return false;
    }
    std::string_view bad;
    if (!parseWireList(fields["gates"], cell.wires, bad)) {
      return fail() << "gates=" << printable(fields["gates"]) << ": " << Quoted{bad}
                    << " is not a wire number or a range A-B of them (at most "
                    << kMostModelWires << " wires)\n",
             false;
    }
    if (cell.wires.front() != cell.q) {
      return fail() << "gates=" << printable(fields["gates"]) << " does not begin with q's wire "
                    << cell.q << "\n",
             false;
    }
    return true;
  }

 private:
  std::ostream& fail() {
    static std::ostream none(nullptr);
    std::ostream* out = errors_.line(number_);
    return out != nullptr ? *out : none;
  }

  bool wire(const Fields& fields, std::string_view key, int32_t& wire) {
    const std::string_view value = fields[key];
    if (parseWire(value, wire)) return true;
    fail() << "the wire " << Quoted{value} << " of " << key << "= is not a number from 0 to "
           << MAX_WIRE_NUMBER << "\n";
    return false;
  }

  // A set or reset, "WIRE:high" or "WIRE:low".
  bool control(const Fields& fields, std::string_view key, uint8_t has, uint8_t low, int32_t& wire,
               uint8_t& flags) {
    const std::string_view* found = fields.get(key);
    if (found == nullptr) return true;
    const std::string_view value = *found;
    const size_t colon = value.find(':');
    const std::string_view level = colon == std::string_view::npos ? "" : value.substr(colon + 1);
    if (level != "high" && level != "low") {
      fail() << "the value " << Quoted{value} << " of " << key
             << "= is not WIRE:high or WIRE:low\n";
      return false;
    }
    if (!parseWire(value.substr(0, colon), wire)) {
      fail() << "the wire " << Quoted{value.substr(0, colon)} << " of " << key
             << "= is not a number from 0 to " << MAX_WIRE_NUMBER << "\n";
      return false;
    }
    flags |= has;
    if (level == "low") flags |= low;
    return true;
  }

  std::string_view line_;
  int64_t number_;
  Errors& errors_;
};

// The first line: the header and the version.
bool parseHeader(std::string_view line, CellMap& map, Errors& errors) {
  auto fail = [&]() -> std::ostream& {
    static std::ostream none(nullptr);
    std::ostream* out = errors.line(1);
    return out != nullptr ? *out : none;
  };
  if (line.substr(0, kHeader.size()) != kHeader) {
    fail() << "not a gatesim cell map: its first line is " << Quoted{line.substr(0, 60)}
           << ", not \"" << kHeader << "1, ...\"\n";
    return false;
  }
  const std::string_view rest = line.substr(kHeader.size());
  const char* end = rest.data() + rest.size();
  const auto [ptr, ec] = std::from_chars(rest.data(), end, map.version);
  if (ec != std::errc() || (ptr != end && *ptr != ',')) {
    fail() << "the version " << Quoted{rest.substr(0, rest.find(','))}
           << " of the cell map is not a number\n";
    return false;
  }
  if (map.version != 1) {
    fail() << "the cell map is of version " << map.version
           << ", and this gatesim reads version 1 only\n";
    return false;
  }
  std::string_view writer =
      ptr == end ? std::string_view() : std::string_view(ptr + 1, static_cast<size_t>(end - ptr - 1));
  while (!writer.empty() && isBlank(writer.front())) writer.remove_prefix(1);
  map.writer = writer;
  return true;
}

}  // namespace

bool parseCellMap(std::string_view text, std::string_view fileName, CellMap& map,
                  std::ostream& err) {
  map = CellMap();
  Errors errors(fileName, err);
  if (text.empty()) {
    *errors.line(1) << "the cell map is empty; its first line must be \"" << kHeader << "1, ...\"\n";
    return false;
  }
  if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
    const auto at = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    int64_t line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    *errors.line(line) << "the cell map holds a NUL byte: it is not a text file\n";
    return false;
  }
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);  // a byte order mark
  int64_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      if (!parseHeader(line, map, errors)) return false;
      continue;
    }
    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') continue;
    StorageCell cell;
    if (LineParser(line, number, errors).parse(cell)) map.cells.push_back(std::move(cell));
  }
  return errors.finish("lines are malformed");
}

namespace {

// What drives each wire of the circuit, by wire index: a gate's index, or
// one of the codes below.
constexpr int32_t kNoDriver = -1;
constexpr int32_t kInput = -2;
constexpr int32_t kDrivers = -3;  // two or more gates

void writeGate(std::ostream& out, const Gate& gate) {
  out << gateKeyword(gate.type) << " of " << gate.in1;
  if (gate.type != NOT) out << " and " << gate.in2;
}

// Gives buildStorageModel the wires that a cell line lists, and keeps the
// gates it makes.
class ListedWires final : public ModelSink {
 public:
  explicit ListedWires(const std::vector<int32_t>& wires) : wires_(wires) {}
  int32_t newWire() override {
    ++used_;
    return used_ < wires_.size() ? wires_[used_] : -1;
  }
  int32_t nextDelay() override { return 0; }
  void add(const Gate& gate) override { gates.push_back(gate); }
  // The number of wires the model took beyond q.
  size_t used() const { return used_; }

  std::vector<Gate> gates;

 private:
  const std::vector<int32_t>& wires_;
  size_t used_ = 0;
};

}  // namespace

bool checkCellMap(CellMap& map, const Netlist& netlist, std::string_view fileName,
                  std::ostream& err) {
  Errors errors(fileName, err);
  std::vector<int32_t> driver(netlist.indexCount(), kNoDriver);
  const std::span<const Gate> gates = netlist.gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    int32_t& d = driver[static_cast<size_t>(netlist.indexOf(gates[g].out))];
    d = d == kNoDriver ? static_cast<int32_t>(g) : kDrivers;
  }
  for (const auto& [name, wire] : netlist.inputs()) {
    driver[static_cast<size_t>(netlist.indexOf(wire))] = kInput;
  }
  // The inverter of each power-on input that some cell names.
  std::unordered_map<int32_t, int32_t> powerOnLow;
  for (const StorageCell& cell : map.cells) {
    if (cell.powerOn >= 0) powerOnLow.emplace(cell.powerOn, -1);
  }
  if (!powerOnLow.empty()) {
    for (const Gate& gate : gates) {
      const auto found = gate.type == NOT ? powerOnLow.find(gate.in1) : powerOnLow.end();
      if (found != powerOnLow.end() && found->second < 0) found->second = gate.out;
    }
  }
  std::unordered_map<std::string_view, int64_t> names;  // name to line
  std::vector<int32_t> owner(netlist.indexCount(), -1);  // by wire index: the cell of a model wire
  for (size_t c = 0; c < map.cells.size(); ++c) {
    StorageCell& cell = map.cells[c];
    auto fail = [&]() -> std::ostream& {
      static std::ostream none(nullptr);
      std::ostream* out = errors.line(cell.line);
      if (out == nullptr) return none;
      return *out << "cell " << printable(cell.name) << ": ";
    };
    if (const auto [first, added] = names.emplace(cell.name, cell.line); !added) {
      fail() << "a second cell of this name (the first is at line " << first->second << ")\n";
      continue;
    }
    const std::pair<const char*, int32_t> pins[] = {
        {"d", cell.d},     {cell.kind == CellKind::LATCH ? "enable" : "clock", cell.clock},
        {"set", cell.set}, {"reset", cell.reset},
        {"power_on", cell.powerOn}, {"q", cell.q}, {"qn", cell.qn}};
    bool missing = false;
    for (const auto& [pin, wire] : pins) {
      if (wire >= 0 && netlist.indexOf(wire) < 0) {
        fail() << "wire " << wire << " (" << pin << "=) is not in the circuit\n";
        missing = true;
      }
    }
    for (const int32_t wire : cell.wires) {
      if (netlist.indexOf(wire) < 0) {
        fail() << "wire " << wire << " (gates=) is not in the circuit\n";
        missing = true;
      }
    }
    if (missing) continue;
    // A pin may be the cell's own Q (a feedback through the cell, as a
    // latch that holds its value has), never one of the model's inner wires.
    for (const auto& [pin, wire] : std::span(pins, 5)) {
      if (wire >= 0 && wire != cell.q &&
          std::find(cell.wires.begin(), cell.wires.end(), wire) != cell.wires.end()) {
        fail() << "wire " << wire << " (" << pin << "=) is a wire of the model's own gates\n";
        missing = true;
      }
    }
    if (missing) continue;
    int32_t inverter = -1;
    if (cell.powerOn >= 0) {
      inverter = powerOnLow[cell.powerOn];
      if (inverter < 0) {
        fail() << "the power-on input " << cell.powerOn
               << " (power_on=) drives no inverter, which the model reads\n";
        continue;
      }
    }
    StorageCell model = cell;
    ListedWires listed(cell.wires);
    buildStorageModel(model, inverter, listed);
    if (listed.used() + 1 != cell.wires.size()) {
      fail() << "gates= lists " << cell.wires.size() << " wires, and the model of a "
             << (cell.kind == CellKind::LATCH ? "latch" : "flip-flop") << " with these pins has " << listed.used() + 1 << "\n";
      continue;
    }
    if (model.qn != cell.qn) {
      fail() << "qn=" << cell.qn << " is not the model's Qn, which is wire " << model.qn
             << " of gates=\n";
      continue;
    }
    std::vector<uint32_t>& found = cell.gates;
    found.clear();
    bool matches = true;
    for (const Gate& expected : listed.gates) {
      const int32_t d = driver[static_cast<size_t>(netlist.indexOf(expected.out))];
      if (d == kNoDriver || d == kInput || d == kDrivers) {
        std::ostream& out = fail() << "wire " << expected.out
                                   << (d == kNoDriver ? " is driven by no gate"
                                       : d == kInput  ? " is an input of the circuit"
                                                      : " is driven by more than one gate")
                                   << ", where the model has ";
        writeGate(out, expected);
        out << "\n";
        matches = false;
        break;
      }
      const Gate& actual = gates[static_cast<size_t>(d)];
      const bool sameInputs =
          (actual.in1 == expected.in1 && actual.in2 == expected.in2) ||
          (expected.type != NOT && actual.in1 == expected.in2 && actual.in2 == expected.in1);
      if (actual.type != expected.type || !sameInputs) {
        std::ostream& out = fail() << "wire " << expected.out
                                   << " is driven otherwise than the model says: the circuit has ";
        writeGate(out, actual);
        out << ", the model ";
        writeGate(out, expected);
        out << "\n";
        matches = false;
        break;
      }
      found.push_back(static_cast<uint32_t>(d));
    }
    if (!matches) continue;
    for (const int32_t wire : cell.wires) {
      int32_t& other = owner[static_cast<size_t>(netlist.indexOf(wire))];
      if (other < 0) {
        other = static_cast<int32_t>(c);
      } else {
        const StorageCell& first = map.cells[static_cast<size_t>(other)];
        fail() << "wire " << wire << " belongs to the cell " << printable(first.name)
               << " (line " << first.line << ") too\n";
        break;
      }
    }
  }
  if (!errors.finish("cells do not match the circuit")) {
    for (StorageCell& cell : map.cells) cell.gates.clear();
    return false;
  }
  return true;
}
