// The lines of an imported netlist, its stuck-at faults and their classes.

#include "fault/fault_sites.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <ostream>

#include "fault/line_tokens.h"
#include "netlist/text.h"

namespace {

GateFunction coverFunction(const ImportedNetlist& netlist, const ImportedGate& gate) {
  if (gate.cubeCount == 0) {
    return netlist.signalName(gate.output) == "$undef" ? GateFunction::UNKNOWN
                                                       : GateFunction::ZERO;
  }
  for (uint32_t k = 0; k < gate.cubeCount; ++k) {
    if (netlist.cube(gate, k).find_first_not_of('-') == std::string_view::npos) {
      return gate.offSet ? GateFunction::ZERO : GateFunction::ONE;
    }
  }
  if (gate.inputCount == 1) {
    switch (coverTruthTable(netlist, gate)) {
      case 0b10: return GateFunction::BUFFER;
      case 0b01: return GateFunction::NOT;
    }
  } else if (gate.inputCount == 2) {
    switch (coverTruthTable(netlist, gate)) {
      case 0b1000: return GateFunction::AND;
      case 0b1110: return GateFunction::OR;
      case 0b0110: return GateFunction::XOR;
      case 0b0111: return GateFunction::NAND;
      case 0b0001: return GateFunction::NOR;
      case 0b1001: return GateFunction::XNOR;
    }
  }
  return GateFunction::COVER;
}

// Union-find over fault numbers; the root of a class is its smallest member.
class Classes {
 public:
  explicit Classes(size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  size_t find(size_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  void join(size_t a, size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    parent_[a] = b;
  }

 private:
  std::vector<size_t> parent_;
};

}  // namespace

GateFunction functionOf(const ImportedNetlist& netlist, const ImportedGate& gate) {
  const bool one = gate.inputCount == 1;
  switch (gate.kind) {
    case ImportedKind::AND: return one ? GateFunction::BUFFER : GateFunction::AND;
    case ImportedKind::OR: return one ? GateFunction::BUFFER : GateFunction::OR;
    case ImportedKind::XOR: return one ? GateFunction::BUFFER : GateFunction::XOR;
    case ImportedKind::NAND: return one ? GateFunction::NOT : GateFunction::NAND;
    case ImportedKind::NOR: return one ? GateFunction::NOT : GateFunction::NOR;
    case ImportedKind::XNOR: return one ? GateFunction::NOT : GateFunction::XNOR;
    case ImportedKind::NOT: return GateFunction::NOT;
    case ImportedKind::BUFFER: return GateFunction::BUFFER;
    case ImportedKind::COVER: return coverFunction(netlist, gate);
    case ImportedKind::FLIPFLOP: return GateFunction::FLIPFLOP;
    case ImportedKind::LATCH: return GateFunction::LATCH;
  }
  return GateFunction::COVER;
}

bool FaultSites::build(const ImportedNetlist& netlist, std::string_view fileName,
                       std::ostream& err) {
  netlist_ = &netlist;
  const size_t signals = netlist.signalCount();
  lines_.clear();
  stem_.assign(signals, -1);
  branchCount_.assign(signals, 0);
  clock_.assign(signals, 0);
  isOutput_.assign(signals, 0);
  std::vector<uint32_t> clockUses(signals, 0);
  std::vector<uint32_t> uses(signals, 0);
  for (const ImportedPort& port : netlist.outputs()) {
    isOutput_[static_cast<size_t>(port.signal)] = 1;
    ++uses[static_cast<size_t>(port.signal)];
  }
  const std::span<const ImportedGate> gates = netlist.gates();
  for (const ImportedGate& gate : gates) {
    const std::span<const int32_t> inputs = netlist.gateInputs(gate);
    for (uint32_t pin = 0; pin < inputs.size(); ++pin) {
      const auto s = static_cast<size_t>(inputs[pin]);
      if (isStorage(gate) && pin == kClockPin) {
        ++clockUses[s];
      } else {
        ++uses[s];
      }
    }
  }
  // A clock: an input that clocks flip-flops, or opens latches, and does
  // nothing else.
  for (const ImportedPort& port : netlist.inputs()) {
    const auto s = static_cast<size_t>(port.signal);
    clock_[s] = clockUses[s] > 0 && uses[s] == 0;
  }
  for (const ImportedGate& gate : gates) {
    if (gate.kind != ImportedKind::FLIPFLOP) continue;
    const int32_t clock = netlist.gateInputs(gate)[kClockPin];
    if (clock_[static_cast<size_t>(clock)]) continue;
    err << netlistPlace(netlist, fileName, gate.line) << ": error: the clock '"
        << printable(netlist.signalName(clock)) << "' of the flip-flop '"
        << printable(netlist.signalName(gate.output))
        << (netlist.driver(clock) == ImportedNetlist::PRIMARY_INPUT
                ? "' also feeds logic or an output"
                : "' is not a primary input")
        << ": fault simulation takes each pattern as one cycle of clocks that are inputs and "
           "feed nothing else\n";
    return false;
  }

  // The lines, signal by signal: the inputs, then the gates' outputs.
  std::vector<int32_t> order;
  for (const ImportedPort& port : netlist.inputs()) {
    if (!clock_[static_cast<size_t>(port.signal)] && port.signal != netlist.commonClockSignal()) {
      order.push_back(port.signal);
    }
  }
  for (const ImportedGate& gate : gates) order.push_back(gate.output);
  // Each signal's branches, in the order of the gates and their inputs.
  std::vector<uint32_t> firstUse(signals + 1, 0);
  for (size_t s = 0; s < signals; ++s) firstUse[s + 1] = firstUse[s] + uses[s];
  std::vector<FaultLine> branches(firstUse[signals]);
  std::vector<uint32_t> filled(signals, 0);
  for (size_t g = 0; g < gates.size(); ++g) {
    const std::span<const int32_t> inputs = netlist.gateInputs(gates[g]);
    for (uint32_t pin = 0; pin < inputs.size(); ++pin) {
      if (isStorage(gates[g]) && pin == kClockPin) continue;
      const auto s = static_cast<size_t>(inputs[pin]);
      branches[firstUse[s] + filled[s]++] = {inputs[pin], static_cast<int32_t>(g), pin};
    }
  }
  for (const ImportedPort& port : netlist.outputs()) {
    const auto s = static_cast<size_t>(port.signal);
    branches[firstUse[s] + filled[s]++] = {port.signal, FaultLine::OUTPUT_BRANCH, 0};
  }
  for (const int32_t signal : order) {
    const auto s = static_cast<size_t>(signal);
    stem_[s] = static_cast<int64_t>(lines_.size());
    lines_.push_back({signal, FaultLine::STEM, 0});
    if (uses[s] > 1) {
      branchCount_[s] = uses[s];
      lines_.insert(lines_.end(), branches.begin() + firstUse[s],
                    branches.begin() + firstUse[s + 1]);
    }
  }
  return true;
}

int64_t FaultSites::branchOf(int32_t signal, int32_t gate, uint32_t pin) const {
  const int64_t stem = stem_[static_cast<size_t>(signal)];
  if (stem < 0) return -1;
  const uint32_t count = branchCount_[static_cast<size_t>(signal)];
  if (count == 0) return stem;
  const auto first = lines_.begin() + stem + 1;
  const auto found = std::find_if(first, first + count, [&](const FaultLine& line) {
    return line.gate == gate && line.pin == pin;
  });
  return found == first + count ? -1 : found - lines_.begin();
}

int64_t FaultSites::lineOfPin(int32_t gate, uint32_t pin) const {
  const ImportedGate& g = netlist_->gates()[static_cast<size_t>(gate)];
  if (isStorage(g) && pin == kClockPin) return -1;
  return branchOf(netlist_->gateInputs(g)[pin], gate, pin);
}

int64_t FaultSites::lineOfOutput(int32_t signal) const {
  return branchOf(signal, FaultLine::OUTPUT_BRANCH, 0);
}

std::vector<Fault> FaultSites::allFaults() const {
  std::vector<Fault> faults;
  faults.reserve(lines_.size() * 2);
  for (uint32_t line = 0; line < lines_.size(); ++line) {
    faults.push_back({line, 0});
    faults.push_back({line, 1});
  }
  return faults;
}

std::vector<Fault> FaultSites::collapsedFaults() const {
  Classes classes(lines_.size() * 2);
  const auto fault = [](int64_t line, int value) { return static_cast<size_t>(line) * 2 + value; };
  const std::span<const ImportedGate> gates = netlist_->gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    const ImportedGate& gate = gates[g];
    const int64_t out = stem_[static_cast<size_t>(gate.output)];
    int input = -1;   // the input value that joins the output...
    int output = -1;  // ...stuck at this value
    bool both = false;  // a buffer or inverter: the other value too
    switch (functionOf(*netlist_, gate)) {
      case GateFunction::AND: input = 0, output = 0; break;
      case GateFunction::NAND: input = 0, output = 1; break;
      case GateFunction::OR: input = 1, output = 1; break;
      case GateFunction::NOR: input = 1, output = 0; break;
      case GateFunction::BUFFER: input = 0, output = 0, both = true; break;
      case GateFunction::NOT: input = 0, output = 1, both = true; break;
      default: continue;
    }
    for (uint32_t pin = 0; pin < gate.inputCount; ++pin) {
      const int64_t line = lineOfPin(static_cast<int32_t>(g), pin);
      classes.join(fault(line, input), fault(out, output));
      if (both) classes.join(fault(line, 1 - input), fault(out, 1 - output));
    }
  }
  std::vector<Fault> faults;
  for (size_t f = 0; f < lines_.size() * 2; ++f) {
    if (classes.find(f) == f) faults.push_back({static_cast<uint32_t>(f / 2), static_cast<uint8_t>(f % 2)});
  }
  return faults;
}

std::string FaultSites::lineName(uint32_t index) const {
  const FaultLine& line = lines_[index];
  std::string name = printableString(netlist_->signalName(line.signal));
  if (line.gate == FaultLine::OUTPUT_BRANCH) {
    name += "->(output)";
  } else if (line.gate >= 0) {
    const ImportedGate& gate = netlist_->gates()[static_cast<size_t>(line.gate)];
    name += "->";
    appendPrintable(name, netlist_->signalName(gate.output));
    const std::span<const int32_t> inputs = netlist_->gateInputs(gate);
    if (std::count(inputs.begin(), inputs.end(), line.signal) > 1) {
      name += '@';
      name += std::to_string(line.pin + 1);
    }
  }
  return name;
}

std::string FaultSites::faultName(const Fault& fault) const {
  return lineName(fault.line) + (fault.value ? " /1" : " /0");
}

int32_t FaultSites::signalOfName(std::string_view name) const {
  if (name.empty()) return -1;
  return netlist_->findSignal(name);
}

namespace {

// `text` with each \xHH written back as its byte: the inverse of printable().
std::string unescaped(std::string_view text) {
  std::string out;
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
        hex(text[i + 3]) >= 0) {
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int64_t FaultSites::findLine(std::string_view name) const {
  const int32_t stem = signalOfName(name);
  if (stem >= 0) return stem_[static_cast<size_t>(stem)];
  for (size_t arrow = name.find("->"); arrow != std::string_view::npos;
       arrow = name.find("->", arrow + 1)) {
    const int32_t signal = signalOfName(name.substr(0, arrow));
    if (signal < 0) continue;
    std::string_view rest = name.substr(arrow + 2);
    if (rest == "(output)") {
      return isOutput_[static_cast<size_t>(signal)] ? lineOfOutput(signal) : -1;
    }
    int64_t pin = -1;
    int32_t fed = signalOfName(rest);
    const size_t at = rest.rfind('@');
    if (fed < 0 && at != std::string_view::npos) {
      const std::string_view digits = rest.substr(at + 1);
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pin);
      if (error == std::errc() && end == digits.data() + digits.size() && pin >= 1) {
        fed = signalOfName(rest.substr(0, at));
        --pin;
      } else {
        pin = -1;
      }
    }
    if (fed < 0) continue;
    const int32_t gate = netlist_->driver(fed);
    if (gate < 0 || branchCount_[static_cast<size_t>(signal)] == 0) continue;
    const std::span<const int32_t> inputs =
        netlist_->gateInputs(netlist_->gates()[static_cast<size_t>(gate)]);
    if (pin < 0) {
      if (std::count(inputs.begin(), inputs.end(), signal) != 1) continue;
      pin = std::find(inputs.begin(), inputs.end(), signal) - inputs.begin();
    }
    if (pin >= static_cast<int64_t>(inputs.size()) || inputs[static_cast<size_t>(pin)] != signal) {
      continue;
    }
    const int64_t line = lineOfPin(gate, static_cast<uint32_t>(pin));
    if (line >= 0) return line;
  }
  if (name.find("\\x") != std::string_view::npos) {
    const std::string plain = unescaped(name);
    if (plain != name) return findLine(plain);
  }
  return -1;
}

bool parseFaultList(std::string_view text, std::string_view fileName, const FaultSites& sites,
                    std::vector<Fault>& faults, std::ostream& err) {
  const size_t first = faults.size();
  std::vector<uint8_t> listed(sites.lines().size() * 2, 0);
  int64_t lineNumber = 0;
  size_t position = 0;
  const auto fail = [&](std::string_view what, std::string_view token) {
    err << fileName << ':' << lineNumber << ": error: " << what << " '" << printable(token)
        << "'\n";
    return false;
  };
  std::vector<std::string_view> tokens;
  while (nextLineTokens(text, position, tokens)) {
    ++lineNumber;
    if (tokens.empty() || tokens[0][0] == '#') continue;
    if (tokens.size() != 2) {
      return fail(tokens.size() == 1 ? "a fault needs a line name and /0 or /1, not"
                                     : "a fault is a line name and /0 or /1; extra text",
                  tokens.size() == 1 ? tokens[0] : tokens[2]);
    }
    if (tokens[1] != "/0" && tokens[1] != "/1") return fail("the value is /0 or /1, not", tokens[1]);
    const int64_t found = sites.findLine(tokens[0]);
    if (found < 0) return fail("the circuit has no line", tokens[0]);
    const Fault fault{static_cast<uint32_t>(found), static_cast<uint8_t>(tokens[1][1] - '0')};
    uint8_t& seen = listed[fault.line * 2 + fault.value];
    if (seen) continue;
    seen = 1;
    faults.push_back(fault);
  }
  if (faults.size() == first) {
    err << fileName << ": error: the fault list holds no fault\n";
    return false;
  }
  return true;
}

void writeFaultList(const FaultSites& sites, std::span<const Fault> faults, std::ostream& out) {
  std::string text;
  for (const Fault& fault : faults) {
    text += sites.faultName(fault);
    text += '\n';
  }
  out << text;
}
