#include "fault/fault_simulator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fault/patterns.h"
#include "tests/fault/fault_fixtures.h"

namespace {

constexpr std::string_view kC17 =
    "INPUT(G1gat)\nINPUT(G2gat)\nINPUT(G3gat)\nINPUT(G6gat)\nINPUT(G7gat)\n"
    "OUTPUT(G22gat)\nOUTPUT(G23gat)\n"
    "G10gat = nand(G1gat, G3gat)\nG11gat = nand(G3gat, G6gat)\n"
    "G16gat = nand(G2gat, G11gat)\nG19gat = nand(G11gat, G7gat)\n"
    "G22gat = nand(G10gat, G16gat)\nG23gat = nand(G16gat, G19gat)\n";

PatternSet patternsOf(size_t width, std::initializer_list<std::string_view> vectors) {
  PatternSet patterns(width, 0);
  for (const std::string_view v : vectors) patterns.append(v, {}, 0);
  return patterns;
}

std::vector<std::string> detectedBy(const FaultFixture& f, const std::vector<Fault>& faults,
                                    const std::vector<FaultOutcome>& outcomes, int64_t pattern) {
  std::vector<std::string> names;
  for (size_t k = 0; k < faults.size(); ++k) {
    if (outcomes[k].status == FaultOutcome::DETECTED && outcomes[k].first == pattern) {
      names.push_back(f.sites.faultName(faults[k]));
    }
  }
  return names;
}

// Worked out by hand: with all inputs 0, G22 and G23 are 0, with all 1
// G22 is 1 and G23 0; a fault is detected where it flips one of them.
TEST(FaultSimulator, C17UnderTwoPatternsByHand) {
  FaultFixture f;
  ASSERT_TRUE(f.read(kC17)) << f.err;
  const std::vector<Fault> faults = f.sites.collapsedFaults();
  for (const bool drop : {true, false}) {
    const std::vector<FaultOutcome> outcomes =
        simulateFaults(f.circuit, faults, patternsOf(5, {"00000", "11111"}), {drop, 1});
    EXPECT_EQ(detectedBy(f, faults, outcomes, 0),
              (std::vector<std::string>{"G2gat /1", "G7gat /1", "G10gat /0", "G16gat /0",
                                        "G16gat->G23gat /0"}));
    // G16/0 and G16->G23/0 are detected by both; the first is the first.
    EXPECT_EQ(detectedBy(f, faults, outcomes, 1),
              (std::vector<std::string>{"G1gat /0", "G3gat /0", "G3gat->G11gat /0",
                                        "G11gat->G16gat /1", "G11gat->G19gat /1", "G22gat /0"}));
    size_t both = 0;
    for (const FaultOutcome& outcome : outcomes) both += outcome.detections == 2;
    EXPECT_EQ(both, drop ? 0u : 2u);
  }
}

// X on an input: where the good output is X nothing is detected; where it
// is known and the faulty one X, the fault is possibly detected.
TEST(FaultSimulator, UnknownInputsGivePossibleDetections) {
  FaultFixture f;
  ASSERT_TRUE(f.read("INPUT(a)\nINPUT(b)\nOUTPUT(y)\nOUTPUT(z)\ny = XOR(a, b)\nz = AND(a, b)\n"))
      << f.err;
  const std::vector<Fault> faults = f.sites.allFaults();
  // "1x": y and z are X. "x0": y is X, z is 0, and b at 1 makes z X.
  const PatternSet patterns = patternsOf(2, {"1x", "x0"});
  const std::vector<FaultOutcome> outcomes = simulateFaults(f.circuit, faults, patterns, {true, 1});
  std::vector<std::string> possibly;
  for (size_t k = 0; k < faults.size(); ++k) {
    // z stuck at 1 against the good 0 is detected.
    EXPECT_EQ(outcomes[k].status == FaultOutcome::DETECTED, f.sites.faultName(faults[k]) == "z /1")
        << f.sites.faultName(faults[k]);
    if (outcomes[k].status == FaultOutcome::POSSIBLY_DETECTED) {
      possibly.push_back(f.sites.faultName(faults[k]));
      EXPECT_EQ(outcomes[k].first, 1);
    }
  }
  EXPECT_EQ(possibly, (std::vector<std::string>{"b /1", "b->z /1"}));
  EXPECT_EQ(outcomes, simulateFaultsPlainly(f.circuit, faults, patterns));
}

// ---- The fast simulators against the plain one ----

std::string named(const char* prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// A random netlist: inputs, gates of every kind over earlier signals,
// covers and constants, and with `storage` flip-flops (with and without
// set and reset, on the common clock or a clock input) and latches whose D
// may be any signal.
void randomNetlist(SeededRandom& random, bool storage, ImportedNetlist& n) {
  std::vector<int32_t> pool;
  const int inputs = static_cast<int>(random.between(1, 5));
  for (int i = 0; i < inputs; ++i) {
    const int32_t s = n.signal(named("i", i));
    n.addInput(s, i + 1);
    pool.push_back(s);
  }
  int32_t clock = -1;
  if (storage && random.between(0, 1) == 1) {
    clock = n.signal("clk");
    n.addInput(clock, 20);
  }
  std::vector<int32_t> stored;
  const int storages = storage ? static_cast<int>(random.between(1, 4)) : 0;
  for (int k = 0; k < storages; ++k) {
    stored.push_back(n.signal(named("q", k)));
    pool.push_back(stored.back());
  }
  const auto pick = [&] { return pool[static_cast<size_t>(random.between(0, static_cast<int64_t>(pool.size()) - 1))]; };
  const ImportedKind kinds[] = {ImportedKind::AND,  ImportedKind::OR,  ImportedKind::NAND,
                                ImportedKind::NOR,  ImportedKind::XOR, ImportedKind::XNOR,
                                ImportedKind::NOT,  ImportedKind::BUFFER, ImportedKind::COVER};
  const int gates = static_cast<int>(random.between(1, 25));
  for (int g = 0; g < gates; ++g) {
    const ImportedKind kind = kinds[random.between(0, 8)];
    const int32_t out = n.signal(named("g", g));
    n.addGate(kind, out, 100 + g);
    int fanin = kind == ImportedKind::NOT || kind == ImportedKind::BUFFER
                    ? 1
                    : static_cast<int>(random.between(kind == ImportedKind::COVER ? 0 : 1, 4));
    for (int i = 0; i < fanin; ++i) n.addGateInput(pick());
    if (kind == ImportedKind::COVER) {
      const int cubes = static_cast<int>(random.between(0, 3));
      for (int c = 0; c < cubes; ++c) {
        std::string cube;
        for (int i = 0; i < fanin; ++i) cube += "01-"[random.between(0, 2)];
        n.addCube(cube);
      }
      if (random.between(0, 3) == 0) n.setOffSet();
    }
    pool.push_back(out);
  }
  for (int k = 0; k < storages; ++k) {
    const bool latch = random.between(0, 2) == 0;
    n.addGate(latch ? ImportedKind::LATCH : ImportedKind::FLIPFLOP, stored[static_cast<size_t>(k)], 200 + k);
    n.addGateInput(pick());
    if (latch && random.between(0, 1) == 1) {
      n.addGateInput(pick());  // an enable of logic
    } else {
      n.addGateInput(clock >= 0 ? clock : n.commonClock());
    }
    uint8_t flags = random.between(0, 1) ? storage::CLOCK_LOW : 0;
    // The set and reset act at once: from inputs, so that they close no
    // loop without storage.
    const auto pickInput = [&] { return pool[static_cast<size_t>(random.between(0, inputs - 1))]; };
    if (random.between(0, 2) == 0) {
      flags |= storage::HAS_SET | (random.between(0, 1) ? storage::SET_LOW : 0);
      n.addGateInput(pickInput());
    }
    if (random.between(0, 2) == 0) {
      flags |= storage::HAS_RESET | (random.between(0, 1) ? storage::RESET_LOW : 0);
      n.addGateInput(pickInput());
    }
    n.setStorage(flags, static_cast<uint8_t>(random.between(0, 2)));
  }
  const int outputs = static_cast<int>(random.between(1, 4));
  for (int o = 0; o < outputs; ++o) n.addOutput(pick(), 300 + o);
}

PatternSet randomPatterns(SeededRandom& random, size_t width, uint64_t count, bool unknown) {
  PatternSet patterns(width, 0);
  std::string values(width, '0');
  for (uint64_t p = 0; p < count; ++p) {
    for (char& c : values) c = "01x"[random.between(0, unknown ? 2 : 1)];
    patterns.append(values, {}, 0);
  }
  return patterns;
}

std::string describe(const FaultFixture& f, const std::vector<Fault>& faults, size_t k,
                     const FaultOutcome& outcome) {
  std::ostringstream text;
  text << f.sites.faultName(faults[k]) << ": status " << int{outcome.status} << " first "
       << outcome.first << " detections " << outcome.detections;
  return text.str();
}

// The same detected set, the same first patterns and, without dropping,
// the same number of detecting patterns, on one thread and on three, and
// (sequential) with the faults grouped anew every 5 cycles.
void checkAgainstPlain(bool storage, uint64_t seed) {
  SeededRandom random(seed);
  for (int round = 0; round < 60; ++round) {
    FaultFixture f;
    randomNetlist(random, storage, f.netlist);
    const int init = static_cast<int>(random.between(-1, 1));
    ASSERT_TRUE(f.build(init)) << f.err;
    const std::vector<Fault> faults = f.sites.allFaults();
    const uint64_t count = static_cast<uint64_t>(random.between(1, storage ? 80 : 600));
    const PatternSet patterns =
        randomPatterns(random, f.circuit.patternInputs().size(), count, random.between(0, 2) == 0);
    const std::vector<FaultOutcome> plain = simulateFaultsPlainly(f.circuit, faults, patterns);
    for (const auto& [threads, segment] : {std::pair{1, 256u}, std::pair{3, 256u}, std::pair{3, 5u}}) {
      for (const bool drop : {false, true}) {
        const std::vector<FaultOutcome> fast =
            simulateFaults(f.circuit, faults, patterns, {drop, threads, segment});
        for (size_t k = 0; k < faults.size(); ++k) {
          FaultOutcome expected = plain[k];
          if (drop && expected.status == FaultOutcome::DETECTED) expected.detections = fast[k].detections;
          ASSERT_EQ(describe(f, faults, k, fast[k]), describe(f, faults, k, expected))
              << "round " << round << ", " << threads << " threads, segment " << segment
              << ", drop " << drop;
        }
      }
    }
  }
}

TEST(FaultSimulator, CombinationalAgreesWithThePlainSimulator) { checkAgainstPlain(false, 27); }

TEST(FaultSimulator, SequentialAgreesWithThePlainSimulator) { checkAgainstPlain(true, 89); }

// s27 from all-X and from 0, on 1, 2 and 8 threads, against the plain
// simulator.
TEST(FaultSimulator, S27CycleByCycleOnAnyNumberOfThreads) {
  const std::string folder = sharedNetlists("iscas89");
  if (folder.empty()) GTEST_SKIP() << "no shared ISCAS-89 netlists";
  for (const int init : {-1, 0}) {
    FaultFixture f;
    ASSERT_TRUE(readShared(folder + "/s27.bench", f, init));
    const std::vector<Fault> faults = f.sites.collapsedFaults();
    const PatternSet patterns = PatternSet::random(4, 5, 300);
    const std::vector<FaultOutcome> plain = simulateFaultsPlainly(f.circuit, faults, patterns);
    for (const int32_t threads : {1, 2, 8}) {
      EXPECT_EQ(simulateFaults(f.circuit, faults, patterns, {false, threads}), plain)
          << threads << " threads";
    }
  }
}

// Larger circuits than the random ones: the same on 1 and 8 threads, and
// the same detected set as the plain simulator on a few patterns.
TEST(FaultSimulator, IscasNetlistsAgreeWithThePlainSimulator) {
  const std::string folder = sharedNetlists("iscas85");
  if (folder.empty()) GTEST_SKIP() << "no shared ISCAS-85 netlists";
  for (const char* name : {"c432", "c880"}) {
    FaultFixture f;
    ASSERT_TRUE(readShared(folder + "/" + name + ".bench", f));
    const std::vector<Fault> faults = f.sites.collapsedFaults();
    const PatternSet patterns = PatternSet::random(f.circuit.patternInputs().size(), 7, 64);
    const std::vector<FaultOutcome> plain = simulateFaultsPlainly(f.circuit, faults, patterns);
    EXPECT_EQ(simulateFaults(f.circuit, faults, patterns, {false, 1}), plain) << name;
    EXPECT_EQ(simulateFaults(f.circuit, faults, patterns, {false, 8}), plain) << name;
  }
}

}  // namespace
