// Times the steps of a run on seeded random DAGs of several sizes: reading
// the description and the stimulus, simulating (in events per second) and
// reporting; and reading a 47 MB description against a bare pass that only
// splits the same text into words; and a whole run of a circuit whose wire
// numbers are far apart against the same circuit numbered densely.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>

#include "bench/workloads.h"
#include "engine/simulator.h"
#include "cli/circuit.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

// An output stream that throws everything away.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer nullBuffer;
std::ostream nowhere(&nullBuffer);

const Workload& dagOfSize(int32_t gates) {
  static std::map<int32_t, Workload> cache;
  auto it = cache.find(gates);
  if (it == cache.end()) it = cache.emplace(gates, randomDag(gates, 0.0, 1)).first;
  return it->second;
}

void readInto(Circuit& circuit, const Workload& text) {
  circuit.parseCircuit(text.description, "dag.txt", nowhere);
  circuit.parseStimulus(text.stimulus, "dag_v.txt", nowhere);
}

void BM_Read(benchmark::State& state) {
  const Workload& text = dagOfSize(static_cast<int32_t>(state.range(0)));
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

// The stimulus alone, against a netlist read once: a record costs a name
// lookup among the inputs.
void BM_ReadStimulus(benchmark::State& state) {
  const Workload& text = dagOfSize(static_cast<int32_t>(state.range(0)));
  Netlist netlist;
  parseCircuit(text.description, "dag.txt", netlist, nowhere);
  for (auto _ : state) {
    Stimulus stimulus;
    parseStimulus(text.stimulus, "dag_v.txt", netlist, stimulus, nowhere);
    benchmark::DoNotOptimize(stimulus.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.stimulus.size()));
}

// The event loop alone, on a netlist read once: events handled per second
// is the figure to watch. The 1,000-gate circuit fits in the caches.
void BM_Simulate(benchmark::State& state) {
  Circuit circuit(MODE_LATE, 0);
  readInto(circuit, dagOfSize(static_cast<int32_t>(state.range(0))));
  int64_t events = 0;
  for (auto _ : state) {
    Simulator simulator(circuit.netlist, {});
    simulator.schedule(circuit.stimulus);
    History history(circuit.netlist.indexCount());
    simulator.run(history, nowhere, nowhere);
    events += simulator.handledEvents();
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

void BM_Report(benchmark::State& state) {
  Circuit circuit(MODE_LATE, PRINT_INTERNAL | PRINT_DETAILED | PRINT_RAW);
  readInto(circuit, dagOfSize(static_cast<int32_t>(state.range(0))));
  circuit.simulate(nowhere, nowhere);
  for (auto _ : state) {
    circuit.printTraces(nowhere);
    circuit.printRawHistory(nowhere);
  }
}

// The 1,000-gate DAG with its wire numbers spread over the whole range
// (wire w becomes 16000 w + 7): the same circuit for the simulator, which
// numbers far-apart wires densely, so that the figure should stay that of
// the dense numbers.
const Workload& spreadDag() {
  static const Workload spread = [] {
    const Workload& dense = dagOfSize(1000);
    Workload result{"", dense.stimulus};
    // Every word that is a number and not a delay (the second word of a
    // gate line) is a wire.
    size_t at = 0;
    int word = 0;
    bool gateLine = false;
    while (at < dense.description.size()) {
      const size_t end = dense.description.find_first_of(" \n", at);
      const std::string token = dense.description.substr(at, end - at);
      const bool number = !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
      if (word == 0) gateLine = token != "INPUT" && token != "OUTPUT" && token != "CIRCUIT";
      result.description += number && !(gateLine && word == 1)
                                ? std::to_string(16000 * std::stoll(token) + 7)
                                : token;
      if (end == std::string::npos) break;
      result.description += dense.description[end];
      word = dense.description[end] == '\n' ? 0 : word + 1;
      at = end + 1;
    }
    return result;
  }();
  return spread;
}

// A whole run as gatesim does it (reading, simulating, the trace report with
// internal wires) of the 1,000-gate DAG numbered densely (0) or spread (1).
void BM_WholeRun(benchmark::State& state) {
  const Workload& text = state.range(0) == 0 ? dagOfSize(1000) : spreadDag();
  for (auto _ : state) {
    Circuit circuit(MODE_LATE, PRINT_INTERNAL);
    readInto(circuit, text);
    circuit.simulate(nowhere, nowhere);
    circuit.printTraces(nowhere);
    benchmark::DoNotOptimize(circuit.currentTime);
  }
}

// A description of 1.76 million gates, about 47 MB.
const std::string& bigDescription() {
  static const std::string text = randomDag(1760000, 0.0, 1).description;
  return text;
}

// The least work that reading can do: split the text into words.
size_t splitIntoWords(const std::string& text) {
  size_t words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    words += !space && !inWord;
    inWord = !space;
  }
  return words;
}

double secondsOf(auto&& work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_SplitWords47MB(benchmark::State& state) {
  const std::string& text = bigDescription();
  for (auto _ : state) benchmark::DoNotOptimize(splitIntoWords(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Reading and building the netlist of the 47 MB description on range(0)
// threads (1: the reader alone); the counter "x_words" is its time over that
// of splitting the text into words on one thread.
void BM_ReadNetlist47MB(benchmark::State& state) {
  const CircuitReadAhead readAhead{static_cast<int32_t>(state.range(0)), 0};
  const std::string& text = bigDescription();
  const double words = secondsOf([&] { benchmark::DoNotOptimize(splitIntoWords(text)); });
  double reading = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto netlist = std::make_unique<Netlist>();
    parseCircuit(text, "big.txt", *netlist, nowhere, nullptr, readAhead);
    benchmark::DoNotOptimize(netlist->fanoutData());
    reading = std::min(reading, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    netlist.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["x_words"] = reading / words;
}

// The event loop with big waves on threads: a DAG of range(0) gates, with
// range(1) percent of its gates of zero delay, on range(2) threads (1: the
// loop alone), in ns per event; "x_one" is the time over that of one thread,
// taken in the same run.
void BM_SimulateThreads(benchmark::State& state) {
  const auto gates = static_cast<int32_t>(state.range(0));
  const double zeroShare = static_cast<double>(state.range(1)) / 100;
  static std::map<std::pair<int32_t, double>, std::unique_ptr<Circuit>> circuits;
  std::unique_ptr<Circuit>& circuit = circuits[{gates, zeroShare}];
  if (circuit == nullptr) {
    circuit = std::make_unique<Circuit>(MODE_LATE, 0);
    readInto(*circuit, randomDag(gates, zeroShare, 1));
  }
  const auto runOn = [&](int32_t threads) {
    SimulationSettings settings;
    settings.threads = threads;
    Simulator simulator(circuit->netlist, settings);
    simulator.schedule(circuit->stimulus);
    History history(circuit->netlist.indexCount());
    simulator.run(history, nowhere, nowhere);
    return simulator.handledEvents();
  };
  const auto threads = static_cast<int32_t>(state.range(2));
  const double one = secondsOf([&] { runOn(1); });
  double best = 1e9;
  int64_t events = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    events = runOn(threads);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["ns/event"] = best * 1e9 / static_cast<double>(events);
  state.counters["x_one"] = best / one;
}

BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStimulus)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simulate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitWords47MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNetlist47MB)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimulateThreads)
    ->ArgsProduct({{100000, 1000000}, {0, 75}, {1, 2, 4, 8}})
    ->ArgNames({"gates", "zero%", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
