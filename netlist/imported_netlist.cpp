// The imported netlist: named signals and gates as a file states them.

#include "netlist/imported_netlist.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <unordered_set>

#include "netlist/text.h"

// ---- ImportedNetlist ----

uint64_t ImportedNetlist::hashOf(std::string_view name) const {
  // Eight bytes at a time, mixed as splitmix64 mixes its state.
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
  const char* p = name.data();
  size_t n = name.size();
  while (n >= 8) {
    uint64_t k;
    std::memcpy(&k, p, 8);
    h = (h ^ k) * 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t k = 0;
    std::memcpy(&k, p, n);
    h = (h ^ k) * 0x94d049bb133111ebULL;
  }
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  return h ^ (h >> 32);
}

std::string_view ImportedNetlist::signalName(int32_t signal) const {
  const auto s = static_cast<size_t>(signal);
  const uint64_t start = s == 0 ? 0 : nameEnd_[s - 1];
  return std::string_view(nameBytes_).substr(start, nameEnd_[s] - start);
}

namespace {

constexpr uint64_t kTagBits = ~uint64_t{0xffffffff};

// A table entry: the high bits of the hash above the signal number + 1.
uint64_t entryOf(uint64_t hash, size_t signal) { return (hash & kTagBits) | (signal + 1); }
int32_t signalOf(uint64_t entry) { return static_cast<int32_t>((entry & ~kTagBits) - 1); }

}  // namespace

size_t ImportedNetlist::slotOf(std::string_view name, uint64_t hash) const {
  const uint64_t tag = hash & kTagBits;
  const size_t mask = table_.size() - 1;
  size_t i = hash & mask;
  while (table_[i] != 0 &&
         ((table_[i] & kTagBits) != tag || signalName(signalOf(table_[i])) != name)) {
    i = (i + 1) & mask;
  }
  return i;
}

int32_t ImportedNetlist::findSignal(std::string_view name) const {
  if (table_.empty()) return -1;
  const uint64_t entry = table_[slotOf(name, hashOf(name))];
  return entry == 0 ? -1 : signalOf(entry);
}

void ImportedNetlist::grow() {
  std::vector<uint64_t> table(table_.empty() ? 1024 : table_.size() * 2, 0);
  const size_t mask = table.size() - 1;
  for (size_t s = 0; s < hash_.size(); ++s) {
    size_t i = hash_[s] & mask;
    while (table[i] != 0) i = (i + 1) & mask;
    table[i] = entryOf(hash_[s], s);
  }
  table_ = std::move(table);
}

void ImportedNetlist::reserve(size_t more) {
  while ((nameEnd_.size() + more) * 2 > table_.size()) grow();
}

int32_t ImportedNetlist::find(std::string_view name, uint64_t hash) {
  const size_t i = slotOf(name, hash);
  if (table_[i] != 0) return signalOf(table_[i]);
  const size_t s = nameEnd_.size();
  nameBytes_.append(name);
  nameEnd_.push_back(nameBytes_.size());
  hash_.push_back(hash);
  driver_.push_back(NO_DRIVER);
  isOutput_.push_back(0);
  table_[i] = entryOf(hash, s);
  return static_cast<int32_t>(s);
}

int32_t ImportedNetlist::signal(std::string_view name) {
  reserve(1);
  return find(name, hashOf(name));
}

void ImportedNetlist::signals(std::span<const std::string_view> names,
                              std::vector<int32_t>& numbers) {
  // The table is far larger than the caches: start fetching every name's
  // slot before the first is needed.
  reserve(names.size());
  const size_t mask = table_.size() - 1;
  hashes_.clear();
  for (const std::string_view name : names) {
    hashes_.push_back(hashOf(name));
    __builtin_prefetch(&table_[hashes_.back() & mask]);
  }
  numbers.clear();
  for (size_t i = 0; i < names.size(); ++i) numbers.push_back(find(names[i], hashes_[i]));
}

void ImportedNetlist::reserveForText(size_t bytes) {
  // A gate takes some 40 bytes of a file, an input of a gate some 16; room
  // reserved but not filled costs address space, not memory.
  gates_.reserve(bytes / 40);
  inputList_.reserve(bytes / 16);
  nameEnd_.reserve(bytes / 40);
  hash_.reserve(bytes / 40);
  driver_.reserve(bytes / 40);
  isOutput_.reserve(bytes / 40);
}

bool ImportedNetlist::addInput(int32_t signal, int64_t line) {
  int32_t& driver = driver_[static_cast<size_t>(signal)];
  if (driver != NO_DRIVER) return false;
  driver = PRIMARY_INPUT;
  inputs_.push_back({signal, line});
  return true;
}

bool ImportedNetlist::addOutput(int32_t signal, int64_t line) {
  uint8_t& output = isOutput_[static_cast<size_t>(signal)];
  if (output) return false;
  output = 1;
  outputs_.push_back({signal, line});
  return true;
}

bool ImportedNetlist::addGate(ImportedKind kind, int32_t output, int64_t line) {
  int32_t& driver = driver_[static_cast<size_t>(output)];
  if (driver != NO_DRIVER) return false;
  driver = static_cast<int32_t>(gates_.size());
  ImportedGate gate{};
  gate.kind = kind;
  gate.output = output;
  gate.firstInput = inputList_.size();
  gate.firstCube = cubeBytes_.size();
  gate.line = line;
  gates_.push_back(gate);
  return true;
}

void ImportedNetlist::addGateInput(int32_t signal) {
  inputList_.push_back(signal);
  ++gates_.back().inputCount;
}

void ImportedNetlist::addCube(std::string_view inputs) {
  cubeBytes_.append(inputs);
  ++gates_.back().cubeCount;
}

int32_t ImportedNetlist::commonClock() {
  if (commonClock_ < 0) {
    commonClock_ = signal("");
    addInput(commonClock_, 0);
  }
  return commonClock_;
}

void ImportedNetlist::removeGates(const std::vector<uint8_t>& drop) {
  // The signals that stay, numbered anew in their order.
  std::vector<int32_t> renumbered(signalCount(), -1);
  auto keep = [&](int32_t s) { renumbered[static_cast<size_t>(s)] = 0; };
  for (const ImportedPort& port : inputs_) keep(port.signal);
  for (const ImportedPort& port : outputs_) keep(port.signal);
  for (size_t g = 0; g < gates_.size(); ++g) {
    if (drop[g]) continue;
    keep(gates_[g].output);
    for (const int32_t s : gateInputs(gates_[g])) keep(s);
  }
  std::string nameBytes;
  std::vector<uint64_t> nameEnd;
  std::vector<uint64_t> hash;
  std::vector<uint8_t> isOutput;
  for (size_t s = 0; s < renumbered.size(); ++s) {
    if (renumbered[s] < 0) continue;
    renumbered[s] = static_cast<int32_t>(nameEnd.size());
    nameBytes.append(signalName(static_cast<int32_t>(s)));
    nameEnd.push_back(nameBytes.size());
    hash.push_back(hash_[s]);
    isOutput.push_back(isOutput_[s]);
  }
  auto renumber = [&](int32_t s) { return renumbered[static_cast<size_t>(s)]; };
  std::vector<ImportedGate> gates;
  std::vector<int32_t> inputList;
  std::string cubeBytes;
  std::vector<int32_t> driver(nameEnd.size(), NO_DRIVER);
  for (size_t g = 0; g < gates_.size(); ++g) {
    if (drop[g]) continue;
    ImportedGate gate = gates_[g];
    gate.output = renumber(gate.output);
    gate.firstInput = inputList.size();
    for (const int32_t s : gateInputs(gates_[g])) inputList.push_back(renumber(s));
    gate.firstCube = cubeBytes.size();
    cubeBytes.append(cubeBytes_, gates_[g].firstCube,
                     uint64_t{gates_[g].cubeCount} * gates_[g].inputCount);
    driver[static_cast<size_t>(gate.output)] = static_cast<int32_t>(gates.size());
    gates.push_back(gate);
  }
  for (ImportedPort& port : inputs_) {
    port.signal = renumber(port.signal);
    driver[static_cast<size_t>(port.signal)] = PRIMARY_INPUT;
  }
  for (ImportedPort& port : outputs_) port.signal = renumber(port.signal);
  if (commonClock_ >= 0) commonClock_ = renumber(commonClock_);
  nameBytes_ = std::move(nameBytes);
  nameEnd_ = std::move(nameEnd);
  hash_ = std::move(hash);
  isOutput_ = std::move(isOutput);
  driver_ = std::move(driver);
  gates_ = std::move(gates);
  inputList_ = std::move(inputList);
  cubeBytes_ = std::move(cubeBytes);
  table_.clear();
  reserve(0);
}

int64_t ImportedNetlist::definitionLine(int32_t signal) const {
  const int32_t d = driver(signal);
  if (d >= 0) return gates_[static_cast<size_t>(d)].line;
  if (d == PRIMARY_INPUT) {
    for (const ImportedPort& port : inputs_) {
      if (port.signal == signal) return port.line;
    }
  }
  return 0;
}

// ---- Helpers ----

unsigned coverTruthTable(const ImportedNetlist& netlist, const ImportedGate& gate) {
  const unsigned combinations = 1u << gate.inputCount;
  unsigned table = 0;
  for (uint32_t k = 0; k < gate.cubeCount; ++k) {
    const std::string_view cube = netlist.cube(gate, k);
    for (unsigned m = 0; m < combinations; ++m) {
      bool match = true;
      for (uint32_t i = 0; i < gate.inputCount; ++i) {
        const char literal = cube[i];
        if (literal != '-' && (literal == '1') != (((m >> i) & 1) != 0)) match = false;
      }
      if (match) table |= 1u << m;
    }
  }
  return gate.offSet ? ~table & ((1u << combinations) - 1) : table;
}

std::string netlistPlace(const ImportedNetlist& netlist, std::string_view fileName,
                         int64_t line) {
  std::string place(fileName);
  if (!netlist.madeByYosys()) return place.append(":").append(std::to_string(line));
  return place.append(" (line ").append(std::to_string(line)).append(" of Yosys's netlist)");
}

std::string_view nameFromFileName(std::string_view fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

uint64_t SeededRandom::next() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int64_t SeededRandom::between(int64_t low, int64_t high) {
  // In unsigned arithmetic, which wraps, so that any range fits.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
  return static_cast<int64_t>(static_cast<uint64_t>(low) + (span == 0 ? next() : next() % span));
}

std::string cleanToken(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string clean;
  clean.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte != 0x7f) {
      clean += c;
      continue;
    }
    clean += "_x";
    clean += kHex[byte >> 4];
    clean += kHex[byte & 15];
  }
  return clean;
}
