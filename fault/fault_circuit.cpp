// The netlist as the fault simulators read it: nodes by level.

#include "fault/fault_circuit.h"

#include <algorithm>
#include <numeric>
#include <ostream>

#include "netlist/text.h"

namespace {

Op opOf(GateFunction function) {
  switch (function) {
    case GateFunction::AND: return Op::AND;
    case GateFunction::NAND: return Op::NAND;
    case GateFunction::OR: return Op::OR;
    case GateFunction::NOR: return Op::NOR;
    case GateFunction::XOR: return Op::XOR;
    case GateFunction::XNOR: return Op::XNOR;
    case GateFunction::BUFFER: return Op::BUFFER;
    case GateFunction::NOT: return Op::NOT;
    case GateFunction::ZERO: return Op::ZERO;
    case GateFunction::ONE: return Op::ONE;
    case GateFunction::UNKNOWN: return Op::UNKNOWN;
    case GateFunction::COVER: return Op::COVER;
    case GateFunction::FLIPFLOP:
    case GateFunction::LATCH: return Op::HOLD;
  }
  return Op::COVER;
}

}  // namespace

bool FaultCircuit::build(const FaultSites& sites, int init, bool undrivenIsUnknown,
                         std::string_view fileName, std::ostream& err) {
  sites_ = &sites;
  const ImportedNetlist& netlist = sites.netlist();
  const std::span<const ImportedGate> gates = netlist.gates();
  const size_t signals = netlist.signalCount();

  // Nodes in the order of the signals, then the order of levels.
  std::vector<SimNode> nodes;
  std::vector<std::vector<uint32_t>> fanins;
  std::vector<int32_t> node(signals, -1);
  for (size_t s = 0; s < signals; ++s) {
    const auto signal = static_cast<int32_t>(s);
    if (sites.isClock(signal) || signal == netlist.commonClockSignal()) continue;
    node[s] = static_cast<int32_t>(nodes.size());
    SimNode n{};
    n.signal = signal;
    nodes.push_back(n);
    fanins.emplace_back();
  }
  storageOf_.assign(gates.size(), -1);
  storages_.clear();
  covers_.clear();
  cubeEnds_.clear();
  literals_.clear();
  for (size_t s = 0; s < signals; ++s) {
    if (node[s] < 0) continue;
    SimNode& n = nodes[static_cast<size_t>(node[s])];
    const int32_t driver = netlist.driver(static_cast<int32_t>(s));
    if (driver == ImportedNetlist::PRIMARY_INPUT) {
      n.op = Op::INPUT;
      continue;
    }
    if (driver == ImportedNetlist::NO_DRIVER) {
      if (undrivenIsUnknown) {
        n.op = Op::UNKNOWN;
        continue;
      }
      int64_t line = 0;
      for (const ImportedPort& port : netlist.outputs()) {
        if (port.signal == static_cast<int32_t>(s)) line = port.line;
      }
      for (const ImportedGate& gate : gates) {
        const std::span<const int32_t> in = netlist.gateInputs(gate);
        if (std::find(in.begin(), in.end(), static_cast<int32_t>(s)) != in.end()) {
          line = gate.line;
          break;
        }
      }
      err << netlistPlace(netlist, fileName, line) << ": error: the signal '"
          << printable(netlist.signalName(static_cast<int32_t>(s)))
          << "' is used but never defined\n";
      return false;
    }
    const ImportedGate& gate = gates[static_cast<size_t>(driver)];
    const std::span<const int32_t> in = netlist.gateInputs(gate);
    n.op = opOf(functionOf(netlist, gate));
    const size_t self = static_cast<size_t>(node[s]);
    if (n.op != Op::HOLD) {
      for (const int32_t input : in) fanins[self].push_back(static_cast<uint32_t>(node[static_cast<size_t>(input)]));
      if (n.op == Op::COVER) {
        n.cover = static_cast<uint32_t>(covers_.size());
        covers_.push_back({static_cast<uint32_t>(cubeEnds_.size()), gate.cubeCount, gate.offSet});
        for (uint32_t k = 0; k < gate.cubeCount; ++k) {
          const std::string_view cube = netlist.cube(gate, k);
          for (uint32_t pin = 0; pin < cube.size(); ++pin) {
            if (cube[pin] != '-') literals_.push_back(pin * 2 + (cube[pin] == '1'));
          }
          cubeEnds_.push_back(static_cast<uint32_t>(literals_.size()));
        }
      }
      continue;
    }
    // A flip-flop or latch: its state, then its output.
    SimStorage storage{};
    storage.state = static_cast<uint32_t>(nodes.size());
    storage.hold = static_cast<uint32_t>(self);
    storage.d = static_cast<uint32_t>(node[static_cast<size_t>(in[0])]);
    if (gate.kind == ImportedKind::LATCH && !sites.isClock(in[kClockPin])) {
      storage.enable = node[static_cast<size_t>(in[kClockPin])];
      if (gate.storage & storage::CLOCK_LOW) storage.flags |= hold::ENABLE_LOW;
    }
    size_t next = 2;
    if (gate.storage & storage::HAS_SET) {
      storage.set = node[static_cast<size_t>(in[next++])];
      storage.flags |= hold::SET;
      if (gate.storage & storage::SET_LOW) storage.flags |= hold::SET_LOW;
    }
    if (gate.storage & storage::HAS_RESET) {
      storage.reset = node[static_cast<size_t>(in[next++])];
      storage.flags |= hold::RESET;
      if (gate.storage & storage::RESET_LOW) storage.flags |= hold::RESET_LOW;
    }
    storage.init = static_cast<uint8_t>(init >= 0 ? init : std::min<int>(gate.init, 2));
    n.flags = storage.flags & (hold::SET | hold::RESET | hold::SET_LOW | hold::RESET_LOW);
    fanins[self].push_back(storage.state);
    if (storage.set >= 0) fanins[self].push_back(static_cast<uint32_t>(storage.set));
    if (storage.reset >= 0) fanins[self].push_back(static_cast<uint32_t>(storage.reset));
    storageOf_[static_cast<size_t>(driver)] = static_cast<int32_t>(storages_.size());
    storages_.push_back(storage);
    SimNode state{};
    state.op = Op::STATE;
    nodes.push_back(state);  // `n` is not used past this point
    fanins.emplace_back();
  }

  // Levels, by Kahn's algorithm; what is left lies on a loop or after one.
  const size_t count = nodes.size();
  std::vector<uint32_t> pending(count);
  std::vector<std::vector<uint32_t>> readers(count);
  for (size_t i = 0; i < count; ++i) {
    pending[i] = static_cast<uint32_t>(fanins[i].size());
    for (const uint32_t input : fanins[i]) readers[input].push_back(static_cast<uint32_t>(i));
  }
  std::vector<uint32_t> ready;
  for (size_t i = 0; i < count; ++i) {
    if (pending[i] == 0) ready.push_back(static_cast<uint32_t>(i));
  }
  size_t done = 0;
  while (done < ready.size()) {
    const uint32_t i = ready[done++];
    for (const uint32_t reader : readers[i]) {
      nodes[reader].level = std::max(nodes[reader].level, nodes[i].level + 1);
      if (--pending[reader] == 0) ready.push_back(reader);
    }
  }
  if (ready.size() < count) {
    // Walk back through inputs that are left until a node comes again.
    size_t at = 0;
    while (pending[at] == 0) ++at;
    std::vector<uint32_t> seenAt(count, UINT32_MAX);
    std::vector<uint32_t> path;
    while (seenAt[at] == UINT32_MAX) {
      seenAt[at] = static_cast<uint32_t>(path.size());
      path.push_back(static_cast<uint32_t>(at));
      for (const uint32_t input : fanins[at]) {
        if (pending[input] != 0) {
          at = input;
          break;
        }
      }
    }
    const int32_t signal = nodes[at].signal;
    err << netlistPlace(netlist, fileName, netlist.definitionLine(signal)) << ": error: '"
        << printable(netlist.signalName(signal))
        << "' is on a loop of gates without a flip-flop or latch in it";
    const size_t loopLength = path.size() - seenAt[at];
    if (loopLength > 1) {
      err << " (with";
      for (size_t k = seenAt[at] + 1; k < path.size() && k < seenAt[at] + 4; ++k) {
        err << " '" << printable(netlist.signalName(nodes[path[k]].signal)) << "'";
      }
      if (loopLength > 4) err << " and " << loopLength - 4 << " more";
      err << ")";
    }
    err << "\n";
    return false;
  }

  // Renumbered by level, then by the order above.
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return nodes[a].level < nodes[b].level; });
  std::vector<uint32_t> rank(count);
  for (size_t k = 0; k < count; ++k) rank[order[k]] = static_cast<uint32_t>(k);
  nodes_.clear();
  inputs_.clear();
  levelCount_ = 0;
  for (size_t k = 0; k < count; ++k) {
    SimNode n = nodes[order[k]];
    n.firstIn = static_cast<uint32_t>(inputs_.size());
    n.inCount = static_cast<uint32_t>(fanins[order[k]].size());
    for (const uint32_t input : fanins[order[k]]) inputs_.push_back(rank[input]);
    levelCount_ = std::max(levelCount_, n.level + 1);
    nodes_.push_back(n);
  }
  nodeOf_.assign(signals, -1);
  for (size_t s = 0; s < signals; ++s) {
    if (node[s] >= 0) nodeOf_[s] = static_cast<int32_t>(rank[static_cast<size_t>(node[s])]);
  }
  for (SimStorage& storage : storages_) {
    storage.state = rank[storage.state];
    storage.hold = rank[storage.hold];
    storage.d = rank[storage.d];
    for (int32_t* n : {&storage.set, &storage.reset, &storage.enable}) {
      if (*n >= 0) *n = static_cast<int32_t>(rank[static_cast<size_t>(*n)]);
    }
  }
  // Fan-out: each reader once.
  std::vector<std::vector<uint32_t>> out(count);
  for (uint32_t k = 0; k < count; ++k) {
    const SimNode& n = nodes_[k];
    for (uint32_t i = n.firstIn; i < n.firstIn + n.inCount; ++i) {
      std::vector<uint32_t>& list = out[inputs_[i]];
      if (list.empty() || list.back() != k) list.push_back(k);
    }
  }
  fanout_.clear();
  for (uint32_t k = 0; k < count; ++k) {
    nodes_[k].firstOut = static_cast<uint32_t>(fanout_.size());
    nodes_[k].outCount = static_cast<uint32_t>(out[k].size());
    fanout_.insert(fanout_.end(), out[k].begin(), out[k].end());
  }
  std::vector<std::vector<uint32_t>> users(count);
  for (uint32_t k = 0; k < storages_.size(); ++k) {
    const SimStorage& storage = storages_[k];
    for (const int32_t n : {static_cast<int32_t>(storage.d), storage.set, storage.reset,
                            storage.enable}) {
      if (n < 0) continue;
      std::vector<uint32_t>& list = users[static_cast<size_t>(n)];
      if (list.empty() || list.back() != k) list.push_back(k);
    }
  }
  storageUsers_.clear();
  storageUserStart_.assign(count + 1, 0);
  for (uint32_t k = 0; k < count; ++k) {
    storageUserStart_[k] = static_cast<uint32_t>(storageUsers_.size());
    storageUsers_.insert(storageUsers_.end(), users[k].begin(), users[k].end());
  }
  storageUserStart_[count] = static_cast<uint32_t>(storageUsers_.size());

  patternInputs_.clear();
  for (const ImportedPort& port : netlist.inputs()) {
    const int32_t n = nodeOf_[static_cast<size_t>(port.signal)];
    if (n >= 0) patternInputs_.push_back(static_cast<uint32_t>(n));
  }
  outputs_.clear();
  outputIndex_.assign(signals, UINT32_MAX);
  for (const ImportedPort& port : netlist.outputs()) {
    outputIndex_[static_cast<size_t>(port.signal)] = static_cast<uint32_t>(outputs_.size());
    outputs_.push_back(static_cast<uint32_t>(nodeOf_[static_cast<size_t>(port.signal)]));
  }
  return true;
}

Injection FaultCircuit::injection(uint32_t index) const {
  const FaultLine& line = sites_->lines()[index];
  const uint32_t signalNode = static_cast<uint32_t>(nodeOf_[static_cast<size_t>(line.signal)]);
  if (line.gate == FaultLine::STEM) return {Injection::STEM, signalNode, 0};
  if (line.gate == FaultLine::OUTPUT_BRANCH) {
    return {Injection::OUTPUT, signalNode, outputIndex_[static_cast<size_t>(line.signal)]};
  }
  const ImportedNetlist& netlist = sites_->netlist();
  const ImportedGate& gate = netlist.gates()[static_cast<size_t>(line.gate)];
  const int32_t storage = storageOf_[static_cast<size_t>(line.gate)];
  if (storage >= 0) {
    const auto k = static_cast<uint32_t>(storage);
    if (line.pin == 0) return {Injection::STORAGE_D, signalNode, k};
    const bool isSet = (gate.storage & storage::HAS_SET) && line.pin == 2;
    return {isSet ? Injection::STORAGE_SET : Injection::STORAGE_RESET, signalNode, k};
  }
  const auto reader = static_cast<uint32_t>(nodeOf_[static_cast<size_t>(gate.output)]);
  return {Injection::PIN, reader, nodes_[reader].firstIn + line.pin};
}
