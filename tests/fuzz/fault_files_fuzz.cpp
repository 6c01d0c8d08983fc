// libFuzzer harness for gatesim-fault's fault lists and pattern files.
//
// Input format: a mode byte, then a .bench netlist up to the first "%%" and
// the file after it. Mode '0' (and any byte with bit 0 and bit 1 clear)
// reads the file as a fault list; bit 0 set, as a pattern file; bit 1 set
// (bit 0 clear), as a gatesim stimulus, each time unit from 0 to the mode
// byte's top four bits one pattern. An input whose netlist does not read or
// build is skipped.
//
// A fault list the reader accepts holds faults of the circuit's lines, each
// once, each named so that its name finds it again. Patterns the reader
// accepts have the circuit's width, values 0, 1 or X, their lines in file
// order; on a few of them the fast fault simulator gives what the plain one
// gives. A refused file leaves its messages, each one line naming the file.

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "fault/fault_circuit.h"
#include "fault/fault_simulator.h"
#include "fault/fault_sites.h"
#include "fault/patterns.h"
#include "reading/bench_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void checkFaultList(const FaultSites& sites, std::string_view text) {
  std::vector<Fault> faults;
  std::ostringstream err;
  const bool ok = parseFaultList(text, "f.faults", sites, faults, err);
  checkMessages(err.str(), {}, ok ? "" : "f.faults:");
  if (!ok) return;
  FUZZ_CHECK(!faults.empty(), "a fault list holds a fault");
  std::set<std::pair<uint32_t, uint8_t>> seen;
  for (const Fault& fault : faults) {
    FUZZ_CHECK(fault.line < sites.lines().size() && fault.value <= 1, "a fault of the circuit");
    FUZZ_CHECK(seen.insert({fault.line, fault.value}).second, "each fault once");
    FUZZ_CHECK(sites.findLine(sites.lineName(fault.line)) == fault.line,
               "a line's name finds the line");
  }
  // Written and read again, the same faults.
  std::ostringstream written;
  writeFaultList(sites, faults, written);
  std::vector<Fault> again;
  std::ostringstream none;
  FUZZ_CHECK(parseFaultList(written.str(), "w.faults", sites, again, none) && again == faults,
             "a written fault list reads back as the same faults");
}

void checkPatterns(const FaultCircuit& circuit, std::string_view text, int mode) {
  std::vector<std::string> names;
  for (const uint32_t n : circuit.patternInputs()) {
    names.emplace_back(circuit.sites().netlist().signalName(circuit.nodes()[n].signal));
  }
  const size_t outputs = circuit.outputs().size();
  PatternSet patterns(names.size(), outputs);
  std::ostringstream err;
  const bool stimulus = (mode & 1) == 0;
  const bool ok = stimulus ? parseStimulusPatterns(text, "f.patterns", names, mode >> 4, patterns, err)
                           : parsePatterns(text, "f.patterns", names, outputs, patterns, err);
  if (stimulus) {
    checkMessages(err.str(), {"Error:", "Warning:", "f.patterns: warning:"}, ok ? "" : "Error:");
  } else {
    checkMessages(err.str(), {}, ok ? "" : "f.patterns:");
  }
  if (!ok) return;
  FUZZ_CHECK(patterns.count() > 0 && patterns.width() == names.size(), "patterns of the circuit's width");
  int64_t line = 0;
  for (uint64_t p = 0; p < patterns.count(); ++p) {
    for (size_t i = 0; i < patterns.width(); ++i) FUZZ_CHECK(patterns.value(p, i) <= 2, "a value is 0, 1 or X");
    for (size_t o = 0; o < outputs; ++o) FUZZ_CHECK(patterns.response(p, o) <= 2, "a response is 0, 1 or X");
    if (!stimulus) FUZZ_CHECK(patterns.line(p) > line, "patterns in file order, a line each");
    line = patterns.line(p);
  }
  if (patterns.count() > 64 || circuit.nodes().size() > 200) return;
  const std::vector<Fault> faults = circuit.sites().allFaults();
  const std::vector<FaultOutcome> plain = simulateFaultsPlainly(circuit, faults, patterns);
  FUZZ_CHECK(simulateFaults(circuit, faults, patterns, {false, 2, 3}) == plain,
             "the fast simulator finds what the plain one finds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t separator = rest.find("%%");
  if (separator == std::string_view::npos) return 0;
  ImportedNetlist netlist;
  FaultSites sites;
  FaultCircuit circuit;
  std::ostringstream ignored;
  if (!parseBench(rest.substr(0, separator), "f.bench", netlist, ignored) ||
      !sites.build(netlist, "f.bench", ignored) ||
      !circuit.build(sites, -1, false, "f.bench", ignored)) {
    return 0;
  }
  const std::string_view text = rest.substr(separator + 2);
  if ((mode & 3) == 0) {
    checkFaultList(sites, text);
  } else {
    checkPatterns(circuit, text, mode);
  }
  return 0;
}
