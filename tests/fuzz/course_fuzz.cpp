// libFuzzer harness for the course's readers and evaluations that take a
// file of their own: test vectors and equivalence.
//
// Input format: the first byte chooses (bit 0: Logisim-evolution or
// Digital; bit 1: the vectors or the equivalence; bits 2-5: the period of a
// test, 1 to 16); the rest is a circuit description up to the first "%%"
// and, after it, the test vectors or a second circuit. An input whose
// circuit does not read is skipped.
//
// Test vectors that are read keep their invariants: a cell per column in
// every test, lines within the file; their runs stay within their ends and
// give a value per cell of their tables, and checking them never crashes.
// A refused file leaves one message that names the file. Equivalence: any
// circuit is the same function as itself, and a comparison with another
// gives a column per output of the reference and a counterexample exactly
// when an output differs.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "course/equivalence.h"
#include "course/grading.h"
#include "course/test_vectors.h"
#include "reading/circuit_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void vectors(const Netlist& netlist, std::string_view text, VectorFormat format, int32_t period) {
  TestVectors read;
  std::string error;
  if (!parseTestVectors(text, "f.vec", format, read, error)) {
    FUZZ_CHECK(error.starts_with("f.vec"), "a refused file names the file");
    FUZZ_CHECK(error.find('\n') == std::string::npos, "one message");
    return;
  }
  FUZZ_CHECK(!read.tests.empty() && !read.columns.empty(), "a test and a column");
  for (const VectorTest& test : read.tests) {
    FUZZ_CHECK(test.cells.size() == read.columns.size(), "a cell per column");
    FUZZ_CHECK(test.line > 0, "a test has its line");
  }
  std::vector<VectorRun> runs;
  std::vector<std::string> problems;
  if (!planVectorRuns(read, netlist, "f.txt", period, runs, problems, error)) return;
  for (const VectorRun& run : runs) {
    FUZZ_CHECK(run.table.values.size() == run.table.rows.size() * run.table.columns.size(),
               "a value per cell of a run's table");
    FUZZ_CHECK(problems.size() == run.table.columns.size(), "a problem entry per column");
    for (const StimulusEvent& event : run.stimulus) {
      FUZZ_CHECK(event.time >= 0 && event.time <= run.until, "the stimulus within the run");
    }
    for (const ExpectedRow& row : run.table.rows) {
      FUZZ_CHECK(row.time <= run.until, "a row within the run");
    }
  }
  GradingSettings settings;
  settings.period = period;
  const CircuitResult result = checkVectors(netlist, read, "f.txt", settings);
  FUZZ_CHECK(result.passed >= 0 && result.failed >= 0, "counts not negative");
}

EquivalenceReference referenceOf(const Netlist& netlist) {
  EquivalenceReference reference;
  reference.fileName = "r.txt";
  reference.netlist = netlist;
  for (const auto& [name, wire] : netlist.inputs()) reference.inputs.emplace_back(name);
  for (const auto& [name, wire] : netlist.outputs()) reference.outputs.emplace_back(name);
  return reference;
}

void equivalence(const Netlist& netlist, std::string_view text) {
  if (netlist.outputs().empty()) return;
  EquivalenceSettings settings;
  settings.exhaustiveInputs = 10;
  settings.vectors = 300;
  const EquivalenceReference reference = referenceOf(netlist);
  const CircuitResult self = compareFunction(reference, netlist, "f.txt", settings);
  FUZZ_CHECK(self.status == CircuitStatus::Passed, "a circuit is the function of itself");
  FUZZ_CHECK(self.counterexample.empty(), "no counterexample against itself");
  Netlist other;
  std::ostringstream messages;
  if (!parseCircuit(text, "g.txt", other, messages)) return;
  const CircuitResult result = compareFunction(reference, other, "g.txt", settings);
  FUZZ_CHECK(result.columns.size() == reference.outputs.size(), "a column per output");
  bool differs = false;
  for (const ColumnTally& column : result.columns) {
    differs |= column.failed > 0 && column.problem.find(" differs ") != std::string::npos;
  }
  FUZZ_CHECK(differs == !result.counterexample.empty(), "a counterexample when an output differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t separator = rest.find("%%");
  if (separator == std::string_view::npos) return 0;
  Netlist netlist;
  std::ostringstream messages;
  if (!parseCircuit(rest.substr(0, separator), "f.txt", netlist, messages)) return 0;
  const std::string_view text = rest.substr(separator + 2);
  if ((choice & 2) == 0) {
    vectors(netlist, text, (choice & 1) != 0 ? VectorFormat::Digital : VectorFormat::Logisim,
            1 + ((choice >> 2) & 15));
  } else {
    equivalence(netlist, text);
  }
  return 0;
}
