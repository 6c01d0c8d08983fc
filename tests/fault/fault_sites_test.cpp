#include "fault/fault_sites.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/fault/fault_fixtures.h"

namespace {

// A circuit with a gate fed twice by one signal, a primary output that
// also feeds a gate, a flip-flop and every collapsing rule.
constexpr std::string_view kSmall =
    "INPUT(a)\nINPUT(b)\nOUTPUT(y)\nOUTPUT(n)\n"
    "n = NAND(a, b)\n"
    "x = XOR(n, n)\n"
    "q = DFF(x)\n"
    "y = OR(q, n, b)\n";

std::vector<std::string> names(const FaultSites& sites, const std::vector<Fault>& faults) {
  std::vector<std::string> result;
  for (const Fault& fault : faults) result.push_back(sites.faultName(fault));
  return result;
}

TEST(FaultSites, StemsBranchesAndTheirClasses) {
  FaultFixture f;
  ASSERT_TRUE(f.read(kSmall)) << f.err;
  std::vector<std::string> lines;
  for (uint32_t k = 0; k < f.sites.lines().size(); ++k) lines.push_back(f.sites.lineName(k));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "b->n", "b->y", "n", "n->x@1", "n->x@2",
                                             "n->y", "n->(output)", "x", "q", "y"}));
  // NAND: a/0, b->n/0 with n/1; OR: q/1, n->y/1, b->y/1 with y/1; XOR and
  // the flip-flop join nothing.
  EXPECT_EQ(names(f.sites, f.sites.collapsedFaults()),
            (std::vector<std::string>{"a /0", "a /1", "b /0", "b /1", "b->n /1", "b->y /0",
                                      "b->y /1", "n /0", "n->x@1 /0", "n->x@1 /1", "n->x@2 /0",
                                      "n->x@2 /1", "n->y /0", "n->(output) /0",
                                      "n->(output) /1", "x /0", "x /1", "q /0", "y /0"}));
  EXPECT_EQ(f.sites.allFaults().size(), 24u);
}

// Every name that lineName writes finds its line again, and the names of
// what the circuit lacks find none.
TEST(FaultSites, NamesFindTheirLines) {
  FaultFixture f;
  ASSERT_TRUE(f.read(kSmall)) << f.err;
  for (uint32_t k = 0; k < f.sites.lines().size(); ++k) {
    EXPECT_EQ(f.sites.findLine(f.sites.lineName(k)), k) << f.sites.lineName(k);
  }
  for (const char* missing : {"c", "a->n", "n->x", "n->x@3", "b->q", "q->(output)", "n->y@1",
                              "", "->", "b->"}) {
    EXPECT_EQ(f.sites.findLine(missing), -1) << missing;
  }
}

TEST(FaultSites, NamesWithControlBytesComeBackFromTheirPrintableForm) {
  FaultFixture f;
  ASSERT_TRUE(f.read("INPUT(a\x01)\nOUTPUT(z)\nz = NOT(a\x01)\n")) << f.err;
  EXPECT_EQ(f.sites.lineName(0), "a\\x01");
  EXPECT_EQ(f.sites.findLine("a\\x01"), 0);
}

TEST(FaultSites, ClocksAreNoLinesAndMustBeInputsOfTheirOwn) {
  FaultFixture ok;
  ASSERT_TRUE(ok.read("INPUT(d)\nOUTPUT(q)\nq = DFF(d)\n")) << ok.err;
  EXPECT_EQ(ok.sites.lines().size(), 2u);  // d and q; the common clock is none
  EXPECT_EQ(ok.circuit.patternInputs().size(), 1u);

  FaultFixture bad;
  ImportedNetlist& n = bad.netlist;
  const int32_t d = n.signal("d");
  const int32_t c = n.signal("c");
  n.addInput(d, 1);
  n.addInput(c, 2);
  n.addGate(ImportedKind::FLIPFLOP, n.signal("q"), 3);
  n.addGateInput(d);
  n.addGateInput(c);
  n.addOutput(c, 4);
  EXPECT_FALSE(bad.build());
  EXPECT_EQ(bad.err,
            "t.bench:3: error: the clock 'c' of the flip-flop 'q' also feeds logic or an output: "
            "fault simulation takes each pattern as one cycle of clocks that are inputs and feed "
            "nothing else\n");
}

TEST(FaultCircuit, RefusesLoopsWithoutStorageAndUndefinedSignals) {
  FaultFixture loop;
  EXPECT_FALSE(loop.read("INPUT(a)\nOUTPUT(y)\ny = AND(a, z)\nz = NOT(w)\nw = BUFF(y)\n"));
  EXPECT_EQ(loop.err, "t.bench:3: error: 'y' is on a loop of gates without a flip-flop or latch "
                      "in it (with 'z' 'w')\n");
  FaultFixture undefined;
  EXPECT_FALSE(undefined.read("INPUT(a)\nOUTPUT(y)\ny = AND(a, z)\n"));
  EXPECT_EQ(undefined.err, "t.bench:3: error: the signal 'z' is used but never defined\n");
}

// The counts that the ISCAS-85 netlists' headers state, and s27's.
TEST(FaultSites, CollapsedCountsOfTheIscasNetlists) {
  const struct {
    const char* set;
    const char* name;
    size_t collapsed;
  } kCases[] = {
      {"iscas85", "c17", 22},     {"iscas85", "c432", 524},   {"iscas85", "c499", 758},
      {"iscas85", "c880", 942},   {"iscas85", "c1355", 1574}, {"iscas85", "c1908", 1879},
      {"iscas85", "c2670", 2747}, {"iscas85", "c3540", 3428}, {"iscas85", "c5315", 5350},
      {"iscas85", "c6288", 7744}, {"iscas85", "c7552", 7550}, {"iscas89", "s27", 32},
  };
  for (const auto& c : kCases) {
    const std::string folder = sharedNetlists(c.set);
    if (folder.empty()) GTEST_SKIP() << "no shared " << c.set << " netlists";
    FaultFixture f;
    if (!readShared(folder + "/" + c.name + ".bench", f)) continue;
    EXPECT_EQ(f.sites.collapsedFaults().size(), c.collapsed) << c.name;
  }
}

struct ListCase {
  const char* text;
  const char* message;  // empty: read
};

TEST(FaultList, ReadsFaultsAndNamesTheFileLineAndTokenOfWhatIsWrong) {
  const ListCase kCases[] = {
      {"# a comment\n\nb->n /1\n  n->x@2 /0 \r\nb->n /1\n", ""},
      {"a /0\nc /1\n", "f.txt:2: error: the circuit has no line 'c'\n"},
      {"a /2\n", "f.txt:1: error: the value is /0 or /1, not '/2'\n"},
      {"a\n", "f.txt:1: error: a fault needs a line name and /0 or /1, not 'a'\n"},
      {"a /0 b\n", "f.txt:1: error: a fault is a line name and /0 or /1; extra text 'b'\n"},
      {"n->x /0\n", "f.txt:1: error: the circuit has no line 'n->x'\n"},
      {"\x1b[31m /0\n", "f.txt:1: error: the circuit has no line '\\x1b[31m'\n"},
      {"# nothing\n", "f.txt: error: the fault list holds no fault\n"},
      {"", "f.txt: error: the fault list holds no fault\n"},
  };
  FaultFixture f;
  ASSERT_TRUE(f.read(kSmall)) << f.err;
  for (const ListCase& c : kCases) {
    std::vector<Fault> faults;
    std::ostringstream err;
    const bool ok = parseFaultList(c.text, "f.txt", f.sites, faults, err);
    EXPECT_EQ(ok, std::string(c.message).empty()) << c.text;
    EXPECT_EQ(err.str(), c.message) << c.text;
    if (ok) {
      EXPECT_EQ(names(f.sites, faults), (std::vector<std::string>{"b->n /1", "n->x@2 /0"}));
    }
  }
}

TEST(FaultList, WhatIsWrittenIsReadBack) {
  FaultFixture f;
  ASSERT_TRUE(f.read(kSmall)) << f.err;
  const std::vector<Fault> all = f.sites.allFaults();
  std::ostringstream out;
  writeFaultList(f.sites, all, out);
  std::vector<Fault> back;
  std::ostringstream err;
  ASSERT_TRUE(parseFaultList(out.str(), "f.txt", f.sites, back, err)) << err.str();
  EXPECT_EQ(back, all);
}

}  // namespace
