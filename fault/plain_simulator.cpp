// The plain fault simulator: one fault, one pattern, every node, in
// three-valued logic, value by value.

#include <algorithm>

#include "fault/fault_simulator.h"

namespace {

constexpr uint8_t X = 2;

uint8_t notOf(uint8_t a) { return a == X ? X : static_cast<uint8_t>(1 - a); }
uint8_t andOf(uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return a == X || b == X ? X : 1;
}
uint8_t orOf(uint8_t a, uint8_t b) {
  if (a == 1 || b == 1) return 1;
  return a == X || b == X ? X : 0;
}
uint8_t xorOf(uint8_t a, uint8_t b) { return a == X || b == X ? X : static_cast<uint8_t>(a ^ b); }

// Where one fault acts, for the evaluation below; none for the good circuit.
struct Acting {
  bool active = false;
  Injection injection{};
  uint8_t value = 0;
};

// The value input k (an index into circuit.inputs()) has for its reader.
uint8_t inputValue(const FaultCircuit& circuit, const std::vector<uint8_t>& values, uint32_t k,
                   const Acting& fault) {
  if (fault.active && fault.injection.kind == Injection::PIN && fault.injection.index == k) {
    return fault.value;
  }
  return values[circuit.inputs()[k]];
}

uint8_t evaluateNode(const FaultCircuit& circuit, const SimNode& node,
                     const std::vector<uint8_t>& values, const Acting& fault) {
  const auto in = [&](uint32_t k) { return inputValue(circuit, values, k, fault); };
  const uint32_t first = node.firstIn;
  const uint32_t end = first + node.inCount;
  uint8_t acc = 0;
  switch (node.op) {
    case Op::AND:
    case Op::NAND:
      acc = 1;
      for (uint32_t k = first; k < end; ++k) acc = andOf(acc, in(k));
      return node.op == Op::NAND ? notOf(acc) : acc;
    case Op::OR:
    case Op::NOR:
      acc = 0;
      for (uint32_t k = first; k < end; ++k) acc = orOf(acc, in(k));
      return node.op == Op::NOR ? notOf(acc) : acc;
    case Op::XOR:
    case Op::XNOR:
      acc = 0;
      for (uint32_t k = first; k < end; ++k) acc = xorOf(acc, in(k));
      return node.op == Op::XNOR ? notOf(acc) : acc;
    case Op::BUFFER: return in(first);
    case Op::NOT: return notOf(in(first));
    case Op::ZERO: return 0;
    case Op::ONE: return 1;
    case Op::UNKNOWN: return X;
    case Op::COVER: {
      const SimCover& cover = circuit.covers()[node.cover];
      acc = 0;
      uint32_t literal = cover.firstCube == 0 ? 0 : circuit.cubeEnds()[cover.firstCube - 1];
      for (uint32_t c = 0; c < cover.cubeCount; ++c) {
        uint8_t cube = 1;
        for (; literal < circuit.cubeEnds()[cover.firstCube + c]; ++literal) {
          const uint32_t code = circuit.literals()[literal];
          const uint8_t x = in(first + code / 2);
          cube = andOf(cube, (code & 1) ? x : notOf(x));
        }
        acc = orOf(acc, cube);
      }
      return cover.offSet ? notOf(acc) : acc;
    }
    case Op::HOLD: {
      acc = in(first);
      uint32_t k = first + 1;
      if (node.flags & hold::SET) {
        const uint8_t s = in(k++);
        acc = orOf(acc, (node.flags & hold::SET_LOW) ? notOf(s) : s);
      }
      if (node.flags & hold::RESET) {
        const uint8_t r = in(k);
        acc = andOf(acc, (node.flags & hold::RESET_LOW) ? r : notOf(r));
      }
      return acc;
    }
    case Op::INPUT:
    case Op::STATE:
      break;
  }
  return X;
}

// One cycle of the circuit with `fault` acting: `values` by node, `state`
// by storage element, updated to the next state.
void evaluateCycle(const FaultCircuit& circuit, const PatternSet& patterns, uint64_t pattern,
                   std::vector<uint8_t>& values, std::vector<uint8_t>& state, const Acting& fault) {
  const std::span<const uint32_t> inputs = circuit.patternInputs();
  for (size_t i = 0; i < inputs.size(); ++i) values[inputs[i]] = patterns.value(pattern, i);
  const std::span<const SimStorage> storages = circuit.storages();
  for (size_t k = 0; k < storages.size(); ++k) values[storages[k].state] = state[k];
  // A set or reset that a fault holds acts on the storage element's output
  // in the cycle as on its next state.
  Acting holdPin;
  if (fault.active && (fault.injection.kind == Injection::STORAGE_SET ||
                       fault.injection.kind == Injection::STORAGE_RESET)) {
    const SimNode& hold = circuit.nodes()[storages[fault.injection.index].hold];
    holdPin.active = true;
    holdPin.injection = {Injection::PIN, storages[fault.injection.index].hold,
                         fault.injection.kind == Injection::STORAGE_SET
                             ? hold.firstIn + 1
                             : hold.firstIn + hold.inCount - 1};
    holdPin.value = fault.value;
  }
  const std::span<const SimNode> nodes = circuit.nodes();
  for (uint32_t n = 0; n < nodes.size(); ++n) {
    if (nodes[n].op != Op::INPUT && nodes[n].op != Op::STATE) {
      values[n] = evaluateNode(circuit, nodes[n], values, holdPin.active ? holdPin : fault);
    }
    if (fault.active && fault.injection.kind == Injection::STEM && fault.injection.node == n) {
      values[n] = fault.value;
    }
  }
  for (size_t k = 0; k < storages.size(); ++k) {
    const SimStorage& storage = storages[k];
    const auto pinned = [&](uint8_t v, Injection::Kind kind) {
      return fault.active && fault.injection.kind == kind && fault.injection.index == k
                 ? fault.value
                 : v;
    };
    const uint8_t d = pinned(values[storage.d], Injection::STORAGE_D);
    uint8_t next = d;
    if (storage.enable >= 0) {
      uint8_t e = values[static_cast<size_t>(storage.enable)];
      if (storage.flags & hold::ENABLE_LOW) e = notOf(e);
      const uint8_t now = state[k];
      next = e == 1 ? d : e == 0 ? now : d == now ? d : X;
    }
    if (storage.set >= 0) {
      uint8_t s = pinned(values[static_cast<size_t>(storage.set)], Injection::STORAGE_SET);
      if (storage.flags & hold::SET_LOW) s = notOf(s);
      next = orOf(next, s);
    }
    if (storage.reset >= 0) {
      uint8_t r = pinned(values[static_cast<size_t>(storage.reset)], Injection::STORAGE_RESET);
      if (storage.flags & hold::RESET_LOW) r = notOf(r);
      next = andOf(next, notOf(r));
    }
    state[k] = next;
  }
}

}  // namespace

void evaluatePlainly(const FaultCircuit& circuit, const PatternSet& patterns, uint64_t pattern,
                     std::vector<uint8_t>& values, std::vector<uint8_t>& state) {
  evaluateCycle(circuit, patterns, pattern, values, state, Acting{});
}

std::vector<FaultOutcome> simulateFaultsPlainly(const FaultCircuit& circuit,
                                                std::span<const Fault> faults,
                                                const PatternSet& patterns) {
  std::vector<FaultOutcome> outcomes(faults.size());
  const size_t nodeCount = circuit.nodes().size();
  std::vector<uint8_t> good(nodeCount);
  std::vector<uint8_t> bad(nodeCount);
  std::vector<uint8_t> goodState;
  for (const SimStorage& storage : circuit.storages()) goodState.push_back(storage.init);
  const std::vector<uint8_t> initial = goodState;
  std::vector<uint8_t> badState;
  const std::span<const uint32_t> outputs = circuit.outputs();
  for (size_t f = 0; f < faults.size(); ++f) {
    const Acting fault{true, circuit.injection(faults[f].line), faults[f].value};
    goodState = initial;
    badState = initial;
    for (uint64_t p = 0; p < patterns.count(); ++p) {
      evaluateCycle(circuit, patterns, p, good, goodState, Acting{});
      evaluateCycle(circuit, patterns, p, bad, badState, fault);
      bool detects = false;
      bool possibly = false;
      for (uint32_t o = 0; o < outputs.size(); ++o) {
        const uint8_t g = good[outputs[o]];
        uint8_t b = bad[outputs[o]];
        if (fault.injection.kind == Injection::OUTPUT && fault.injection.index == o) b = fault.value;
        if (g == X) continue;
        detects |= b != X && b != g;
        possibly |= b == X;
      }
      FaultOutcome& outcome = outcomes[f];
      if (detects) {
        if (outcome.status != FaultOutcome::DETECTED) outcome.first = static_cast<int64_t>(p);
        outcome.status = FaultOutcome::DETECTED;
        ++outcome.detections;
      } else if (possibly && outcome.status == FaultOutcome::UNDETECTED) {
        outcome.status = FaultOutcome::POSSIBLY_DETECTED;
        outcome.first = static_cast<int64_t>(p);
      }
    }
  }
  return outcomes;
}
