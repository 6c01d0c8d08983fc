// The fault simulators on the ISCAS netlists of ../shared (or $GATESIM_SHARED):
// fault-patterns per second of the fast simulator on c7552 with 10,000
// random patterns on 1, 4 and 8 threads, with and without dropping, against
// the plain simulator on a sample in the same run; and s38417 and s38584
// cycle by cycle with 10,000 random patterns, in seconds and against the
// plain simulator on a sample.
//   fault_benchmark [PATTERNS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "fault/fault_circuit.h"
#include "fault/fault_report.h"
#include "fault/fault_simulator.h"
#include "fault/fault_sites.h"
#include "reading/bench_reader.h"
#include "reading/text_file.h"

namespace {

struct Loaded {
  ImportedNetlist netlist;
  FaultSites sites;
  FaultCircuit circuit;
};

bool load(const std::string& path, Loaded& loaded) {
  std::string text;
  if (!readTextFile(path, text, std::cerr)) return false;
  return parseBench(text, path, loaded.netlist, std::cerr) &&
         loaded.sites.build(loaded.netlist, path, std::cerr) &&
         loaded.circuit.build(loaded.sites, -1, false, path, std::cerr);
}

template <class F>
double seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* shared = std::getenv("GATESIM_SHARED");
  const std::string folder = shared != nullptr && *shared != '\0' ? shared : GATESIM_SHARED_DIR;
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  Loaded c7552;
  if (!load(folder + "/iscas85/c7552.bench", c7552)) {
    std::cerr << "fault_benchmark: no " << folder << "/iscas85/c7552.bench\n";
    return 2;
  }
  const std::vector<Fault> faults = c7552.sites.collapsedFaults();
  const PatternSet patterns = PatternSet::random(c7552.circuit.patternInputs().size(), 1, count);
  const double nominal = static_cast<double>(faults.size()) * static_cast<double>(count);
  // The peer: the plain simulator on the first 400 faults and 64 patterns.
  const std::vector<Fault> sample(faults.begin(), faults.begin() + 400);
  const PatternSet few = PatternSet::random(patterns.width(), 1, 64);
  const double plain = seconds([&] { simulateFaultsPlainly(c7552.circuit, sample, few); });
  const double plainRate = 400.0 * 64.0 / plain;
  std::printf("c7552: %zu faults x %llu patterns; plain simulator %.3g fault-patterns/s\n",
              faults.size(), static_cast<unsigned long long>(count), plainRate);
  std::printf("%-10s %8s %10s %14s %10s %9s\n", "dropping", "threads", "seconds",
              "fault-pat/s", "vs plain", "coverage");
  for (const bool drop : {true, false}) {
    for (const int32_t threads : {1, 4, 8}) {
      std::vector<FaultOutcome> outcomes;
      const double s = seconds([&] {
        outcomes = simulateFaults(c7552.circuit, faults, patterns, {drop, threads});
      });
      std::printf("%-10s %8d %10.3f %14.3g %10.0f %8.2f%%\n", drop ? "yes" : "no", threads, s,
                  nominal / s, nominal / s / plainRate, countOutcomes(outcomes).coverage());
    }
  }
  for (const char* name : {"s38417", "s38584"}) {
    Loaded circuit;
    if (!load(folder + "/iscas89/" + name + ".bench", circuit)) return 2;
    const std::vector<Fault> all = circuit.sites.collapsedFaults();
    const PatternSet cycles = PatternSet::random(circuit.circuit.patternInputs().size(), 1, count);
    // The peer: the plain simulator on the first 64 faults and 64 cycles.
    const std::vector<Fault> first(all.begin(), all.begin() + 64);
    const PatternSet fewCycles = PatternSet::random(cycles.width(), 1, 64);
    const double plainCycles =
        64.0 * 64.0 / seconds([&] { simulateFaultsPlainly(circuit.circuit, first, fewCycles); });
    const double faultCycles = static_cast<double>(all.size()) * static_cast<double>(count);
    std::printf("%s: %zu faults x %llu cycles from X; plain simulator %.3g fault-cycles/s\n", name,
                all.size(), static_cast<unsigned long long>(count), plainCycles);
    for (const int32_t threads : {1, 4, 8}) {
      std::vector<FaultOutcome> outcomes;
      const double s = seconds([&] {
        outcomes = simulateFaults(circuit.circuit, all, cycles, {true, threads});
      });
      const FaultCounts counts = countOutcomes(outcomes);
      std::printf("  %d threads: %.2f s, %.0f times the plain simulator, detected %llu, possibly %llu, "
                  "coverage %.2f%%\n",
                  threads, s, faultCycles / s / plainCycles, static_cast<unsigned long long>(counts.detected),
                  static_cast<unsigned long long>(counts.possiblyDetected), counts.coverage());
    }
  }
  return 0;
}
