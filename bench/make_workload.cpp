// Writes a seeded benchmark circuit and its stimulus as BASE.txt and
// BASE_v.txt:
//   make_workload dag BASE GATES ZERO_DELAY_SHARE SEED
//   make_workload chain BASE GATES DELAY
//   make_workload multiplier BASE N SEED

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "bench/workloads.h"

namespace {

int usage() {
  std::cerr << "usage: make_workload dag BASE GATES ZERO_DELAY_SHARE SEED\n"
               "       make_workload chain BASE GATES DELAY\n"
               "       make_workload multiplier BASE N SEED\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string_view family = argv[1];
  const std::string base = argv[2];
  Workload workload;
  if (family == "dag" && argc == 6) {
    workload = randomDag(std::atoi(argv[3]), std::atof(argv[4]),
                         static_cast<uint32_t>(std::atoi(argv[5])));
  } else if (family == "chain" && argc == 5) {
    workload = inverterChain(std::atoi(argv[3]), std::atoi(argv[4]));
  } else if (family == "multiplier" && argc == 5) {
    if (std::atoi(argv[3]) < 2) return usage();
    workload = arrayMultiplier(std::atoi(argv[3]), static_cast<uint32_t>(std::atoi(argv[4])));
  } else {
    return usage();
  }
  std::ofstream(base + ".txt", std::ios::binary) << workload.description;
  std::ofstream(base + "_v.txt", std::ios::binary) << workload.stimulus;
  return 0;
}
