#ifndef GATESIM_BENCH_WORKLOADS_H
#define GATESIM_BENCH_WORKLOADS_H

#include <cstdint>
#include <string>

// Seeded circuits and stimuli for timing the simulator, as the text of a
// circuit description and of a stimulus file. The same arguments give the
// same bytes on every machine.
struct Workload {
  std::string description;
  std::string stimulus;
};

// A random layered DAG of `gates` gates: 2 % of the wires are named inputs
// (i0, i1, ...), the gates stand in layers as wide as the inputs are many,
// each fed from the layer before it (three times in four) or from any
// earlier wire, all seven gate types alike; the last layer's worth of gates
// is named as outputs (o0, o1, ...). Delays are 1 to 5, except that a share
// `zeroDelayShare` of the gates (0 to 1) has delay 0. Every input is given a
// value at every time unit 0 to 60, flipping with probability 1/2.
Workload randomDag(int32_t gates, double zeroDelayShare, uint32_t seed);

// A chain of `gates` inverters with delay `delay` from input `a` to output
// `y`, the input flipped at every time unit 0 to 60.
Workload inverterChain(int32_t gates, int32_t delay);

// An n-by-n array multiplier of AND gates (delay 1) and XOR gates (delay 2):
// the partial products, then one ripple-carry adder per row. Inputs a0..,
// b0.., outputs p0.. p(2n-1); a new random operand pair at every time unit.
Workload arrayMultiplier(int32_t n, uint32_t seed);

#endif  // GATESIM_BENCH_WORKLOADS_H
