// Time of each step of a run on seeded random circuits of several sizes:
// reading the description and the stimulus, simulating, and reporting.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>

#include "bench/workloads.h"
#include "programs/circuit.h"

namespace {

// An output stream that throws everything away.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer nullBuffer;
std::ostream nowhere(&nullBuffer);

const Workload& circuitOfSize(int32_t gates) {
  static std::map<int32_t, Workload> cache;
  auto it = cache.find(gates);
  if (it == cache.end()) it = cache.emplace(gates, randomDag(gates, 0.0, 1)).first;
  return it->second;
}

void readInto(Circuit& circuit, const Workload& text) {
  circuit.parseCircuit(text.description, "random.txt", nowhere);
  circuit.parseStimulus(text.stimulus, "random_v.txt", nowhere);
}

void BM_Read(benchmark::State& state) {
  const Workload& text = circuitOfSize(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    auto circuit = std::make_unique<Circuit>(MODE_LATE, 0);
    readInto(*circuit, text);
    benchmark::DoNotOptimize(circuit->netlist.gates().data());
    state.PauseTiming();  // releasing the circuit is not part of reading it
    circuit.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.description.size() + text.stimulus.size()));
}

void BM_Simulate(benchmark::State& state) {
  const Workload& text = circuitOfSize(static_cast<int32_t>(state.range(0)));
  int64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto circuit = std::make_unique<Circuit>(MODE_LATE, 0);
    readInto(*circuit, text);
    state.ResumeTiming();
    circuit->simulate(nowhere, nowhere);
    events = circuit->nextSequence;
    state.PauseTiming();
    circuit.reset();
    state.ResumeTiming();
  }
  state.counters["events"] = static_cast<double>(events);
}

void BM_Report(benchmark::State& state) {
  const Workload& text = circuitOfSize(static_cast<int32_t>(state.range(0)));
  Circuit circuit(MODE_LATE, PRINT_INTERNAL | PRINT_DETAILED | PRINT_RAW);
  readInto(circuit, text);
  circuit.simulate(nowhere, nowhere);
  for (auto _ : state) {
    circuit.printTraces(nowhere);
    circuit.printRawHistory(nowhere);
  }
}

BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simulate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
