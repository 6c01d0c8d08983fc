// Writes a seeded random circuit and its stimulus as <base>.txt and
// <base>_v.txt, for timing whole runs of gatesim.
//   make_random_circuit BASE GATES [SEED]

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "bench/random_circuit.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_random_circuit BASE GATES [SEED]\n";
    return 2;
  }
  const std::string base = argv[1];
  const int gates = std::atoi(argv[2]);
  const auto seed = static_cast<uint32_t>(argc > 3 ? std::atoi(argv[3]) : 1);
  if (gates < 32) {
    std::cerr << "make_random_circuit: GATES must be at least 32\n";
    return 2;
  }
  const RandomCircuit circuit = makeRandomCircuit(gates, 32, 32, seed);
  std::ofstream(base + ".txt", std::ios::binary) << circuit.description;
  std::ofstream(base + "_v.txt", std::ios::binary) << circuit.stimulus;
  return 0;
}
