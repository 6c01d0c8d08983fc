#ifndef GATESIM_FAULT_FAULT_SIMULATOR_H
#define GATESIM_FAULT_FAULT_SIMULATOR_H

#include <cstdint>
#include <span>
#include <vector>

#include "fault/fault_circuit.h"
#include "fault/fault_sites.h"
#include "fault/patterns.h"

// What fault simulation found for one fault. A pattern detects a fault when
// some output is 0 or 1 in the good circuit and the opposite in the faulty
// one; it possibly detects it when the good output is 0 or 1 and the
// faulty one X.
struct FaultOutcome {
  enum Status : uint8_t { UNDETECTED, POSSIBLY_DETECTED, DETECTED };
  Status status = UNDETECTED;
  int64_t first = -1;       // the first pattern that detects it (or possibly does)
  uint64_t detections = 0;  // the patterns that detect it (1 with dropping)
  bool operator==(const FaultOutcome&) const = default;
};

struct FaultSimulation {
  bool drop = true;     // a detected fault is simulated no further
  int32_t threads = 1;  // faults are shared among them; the result is the same
  // Sequential: the cycles of the good circuit kept at once; between two
  // segments the faults still alive are grouped anew. The result is the
  // same for any length.
  uint32_t segment = 256;
};

// Simulates every fault of `faults` on `circuit` under `patterns` (whose
// width is the circuit's pattern inputs) and returns an outcome a fault, in
// the same order. A combinational circuit takes the patterns 256 at a time
// (parallel patterns) and follows each fault through its cone, event by
// event, from its site (single fault propagation); a sequential one takes
// the patterns as clock cycles from the storage elements' initial states
// and simulates 64 faults at a time (parallel faults), each cycle only where
// a faulty circuit differs from the good one; the faults of a group are
// those whose effects travel the same gates (by their sites, then by the
// states where they differ). Three-valued logic wherever a pattern, a
// constant or a state is X.
std::vector<FaultOutcome> simulateFaults(const FaultCircuit& circuit, std::span<const Fault> faults,
                                         const PatternSet& patterns,
                                         const FaultSimulation& settings);

// The good circuit's outputs under each pattern: calls
// `visit(pattern, values)` with values[o] 0, 1 or 2 (X) for output o, in
// the order of the patterns.
template <class Visit>
void goodResponses(const FaultCircuit& circuit, const PatternSet& patterns, Visit visit);

// ---- The plain simulator ----

// The same outcomes, found plainly: one fault at a time, one pattern at a
// time, every node of the circuit evaluated in three-valued logic, no
// dropping (detections counts every detecting pattern). Slow; for checking
// the fast simulator and as the benchmark's peer.
std::vector<FaultOutcome> simulateFaultsPlainly(const FaultCircuit& circuit,
                                                std::span<const Fault> faults,
                                                const PatternSet& patterns);

// One pattern (or cycle) through the good circuit, plainly: `values` holds
// a value a node (0, 1, 2), `state` one a storage element, updated to the
// next state.
void evaluatePlainly(const FaultCircuit& circuit, const PatternSet& patterns, uint64_t pattern,
                     std::vector<uint8_t>& values, std::vector<uint8_t>& state);

template <class Visit>
void goodResponses(const FaultCircuit& circuit, const PatternSet& patterns, Visit visit) {
  std::vector<uint8_t> values(circuit.nodes().size());
  std::vector<uint8_t> state;
  for (const SimStorage& storage : circuit.storages()) state.push_back(storage.init);
  std::vector<uint8_t> outputs(circuit.outputs().size());
  for (uint64_t p = 0; p < patterns.count(); ++p) {
    evaluatePlainly(circuit, patterns, p, values, state);
    for (size_t o = 0; o < outputs.size(); ++o) outputs[o] = values[circuit.outputs()[o]];
    visit(p, std::span<const uint8_t>(outputs));
  }
}

#endif  // GATESIM_FAULT_FAULT_SIMULATOR_H
