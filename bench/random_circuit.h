#ifndef GATESIM_BENCH_RANDOM_CIRCUIT_H
#define GATESIM_BENCH_RANDOM_CIRCUIT_H

#include <cstdint>
#include <string>

// A seeded random acyclic circuit: `inputs` named inputs on wires 0 to
// inputs - 1, `gates` gates whose outputs are the next wires in turn, each
// fed from two earlier wires (a NOT from one), delays 1 to 5, and the last
// `outputs` gate outputs named as outputs.
struct RandomCircuit {
  std::string description;  // the circuit description text
  std::string stimulus;     // the stimulus text: every input changes about every 4 time units
};

RandomCircuit makeRandomCircuit(int32_t gates, int32_t inputs, int32_t outputs, uint32_t seed);

#endif  // GATESIM_BENCH_RANDOM_CIRCUIT_H
