// gatesim-lint's checks on circuits made to stress them, against reading the
// same circuit: the ratio lint/read stays flat as the circuit grows when
// every check is linear in it (a quadratic check doubles it at each step).
//   - pairs: N names that are an input and an output on different wires
//     (the check input-output-name), each input driving its output;
//   - self-loops: N zero-delay gates that feed their output back to
//     themselves (zero-delay-loop).

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>

#include "course/lint_checks.h"
#include "reading/circuit_reader.h"

namespace {

std::string pairsCircuit(int64_t n) {
  std::string text;
  for (int64_t k = 1; k <= n; ++k) {
    const std::string in = std::to_string(k);
    const std::string out = std::to_string(n + k);
    text += "INPUT n" + in + " " + in + "\nOUTPUT n" + in + " " + out + "\nNOT 1 " + in + " " +
            out + "\n";
  }
  return text;
}

std::string selfLoopCircuit(int64_t n) {
  std::string text = "INPUT a 1\n";
  for (int64_t k = 2; k <= n + 1; ++k) {
    const std::string w = std::to_string(k);
    text += "OUTPUT y" + w + " " + w + "\nAND 0 1 " + w + " " + w + "\n";
  }
  return text;
}

void lintAgainstRead(benchmark::State& state, const std::string& text) {
  using Clock = std::chrono::steady_clock;
  double readSeconds = 0;
  double lintSeconds = 0;
  size_t findings = 0;
  for (auto _ : state) {
    std::ostringstream messages;
    Netlist netlist;
    std::vector<CircuitStatement> statements;
    const auto start = Clock::now();
    parseCircuit(text, "t.txt", netlist, messages, &statements);
    const auto read = Clock::now();
    const LintInput input{netlist, statements, false, {}, 60};
    findings = lint(input).size();
    const auto end = Clock::now();
    readSeconds += std::chrono::duration<double>(read - start).count();
    lintSeconds += std::chrono::duration<double>(end - read).count();
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["lint/read"] = lintSeconds / readSeconds;
}

void BM_LintInputOutputPairs(benchmark::State& state) {
  lintAgainstRead(state, pairsCircuit(state.range(0)));
}

void BM_LintZeroDelaySelfLoops(benchmark::State& state) {
  lintAgainstRead(state, selfLoopCircuit(state.range(0)));
}

}  // namespace

BENCHMARK(BM_LintInputOutputPairs)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LintZeroDelaySelfLoops)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
