// A gatesim circuit with flip-flops, read with its cell map, against the
// netlist it was imported from.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fault/circuit_netlist.h"
#include "fault/fault_simulator.h"
#include "netlist/lowering.h"
#include "reading/blif_reader.h"
#include "reading/cell_map_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"
#include "tests/fault/fault_fixtures.h"

namespace {

// A circuit description and its cell map, as gatesim-import writes them.
struct Described {
  std::string circuit;
  std::string cells;
};

Described describe(const ImportedNetlist& netlist) {
  LoweredNetlist lowered;
  std::ostringstream messages;
  EXPECT_TRUE(lowerNetlist(netlist, {}, "n", lowered, messages)) << messages.str();
  std::ostringstream circuit;
  std::ostringstream cells;
  writeDescription(lowered, circuit);
  writeCellMap(lowered.cells, "test", cells);
  return {circuit.str(), cells.str()};
}

// `described` read back as gatesim-fault reads a BASE with its cell map.
struct FromCircuit {
  Netlist circuit;
  CellMap map;
  FaultFixture f;
  std::string err;

  bool read(const Described& described) {
    std::ostringstream messages;
    std::vector<CircuitStatement> statements;
    const bool ok =
        parseCircuit(described.circuit, "n.txt", circuit, messages, &statements) &&
        parseCellMap(described.cells, "n.cells", map, messages) &&
        checkCellMap(map, circuit, "n.cells", messages) &&
        importCircuit(circuit, statements, map.cells, "n.txt", f.netlist, messages);
    err = messages.str();
    return ok && f.build();
  }
};

// Fault name -> status.
std::map<std::string, int> statuses(const FaultFixture& f, int init, const PatternSet& patterns) {
  const std::vector<Fault> faults = f.sites.allFaults();
  FaultCircuit circuit;
  std::ostringstream messages;
  EXPECT_TRUE(circuit.build(f.sites, init, true, "n", messages)) << messages.str();
  const std::vector<FaultOutcome> outcomes = simulateFaults(circuit, faults, patterns, {false, 2});
  std::map<std::string, int> named;
  for (size_t k = 0; k < faults.size(); ++k) named[f.sites.faultName(faults[k])] = outcomes[k].status;
  return named;
}

// The same number of faults, collapsed and not, and the same outcome of
// each fault on a signal the two share by name (the inputs, the outputs,
// the flip-flops' outputs and the branches between them), from X, from 0
// and from 1.
void expectSameFaults(const FaultFixture& direct, std::string_view what) {
  FromCircuit base;
  ASSERT_TRUE(base.read(describe(direct.netlist))) << what << ": " << base.err;
  EXPECT_EQ(base.f.sites.allFaults().size(), direct.sites.allFaults().size()) << what;
  EXPECT_EQ(base.f.sites.collapsedFaults().size(), direct.sites.collapsedFaults().size()) << what;
  ASSERT_EQ(base.f.circuit.patternInputs().size(), direct.circuit.patternInputs().size()) << what;
  const PatternSet patterns = PatternSet::random(direct.circuit.patternInputs().size(), 11, 200);
  for (const int init : {-1, 0, 1}) {
    const std::map<std::string, int> fromNetlist = statuses(direct, init, patterns);
    const std::map<std::string, int> fromCircuit = statuses(base.f, init, patterns);
    std::map<int, size_t> countNetlist;
    std::map<int, size_t> countCircuit;
    size_t shared = 0;
    for (const auto& [name, status] : fromNetlist) {
      ++countNetlist[status];
      const auto found = fromCircuit.find(name);
      if (found == fromCircuit.end()) continue;
      ++shared;
      EXPECT_EQ(found->second, status) << what << ", init " << init << ": " << name;
    }
    for (const auto& [name, status] : fromCircuit) ++countCircuit[status];
    EXPECT_EQ(countCircuit, countNetlist) << what << ", init " << init;
    EXPECT_GT(shared, 0u) << what;
  }
}

TEST(CircuitCells, ACircuitWithItsCellMapSimulatesAsItsNetlist) {
  FaultFixture lfsr;
  std::string text;
  ASSERT_TRUE(readTextFile(GATESIM_EXAMPLES_DIR "/lfsr4.bench", text, std::cerr));
  ASSERT_TRUE(lfsr.read(text)) << lfsr.err;
  expectSameFaults(lfsr, "lfsr4.bench");

  // Yosys's cells: set and reset of either level, a falling edge, a latch
  // with a logic enable, values at power-on.
  FaultFixture cells;
  std::ostringstream messages;
  ASSERT_TRUE(parseBlif(".model cells\n.inputs a b c clk\n.outputs y z\n"
                        ".subckt $_DFFSR_PNP_ C=clk S=a R=b D=n Q=q1\n"
                        ".subckt $_DFF_NN0_ C=clk R=c D=q1 Q=q2\n"
                        ".subckt $_DLATCH_N_ E=q1 D=a Q=q3\n"
                        ".latch q3 q4 re clk 1\n"
                        ".names q2 c n\n11 1\n"
                        ".names q1 q4 y\n10 1\n01 1\n"
                        ".names q3 z\n0 1\n.end\n",
                        "cells.blif", cells.netlist, messages))
      << messages.str();
  ASSERT_TRUE(cells.build()) << cells.err;
  expectSameFaults(cells, "cells.blif");

  const std::string folder = sharedNetlists("iscas89");
  if (folder.empty()) return;
  FaultFixture s27;
  ASSERT_TRUE(readShared(folder + "/s27.bench", s27));
  expectSameFaults(s27, "s27.bench");
}

}  // namespace
