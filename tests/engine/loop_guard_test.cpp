#include "engine/loop_guard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "reading/circuit_reader.h"

namespace {

// Which wires of the description lie on a zero-delay loop, as a string of
// 0s and 1s by wire number ("-" for an empty slot).
std::string loopWires(std::string_view description) {
  Netlist netlist;
  std::ostringstream err;
  EXPECT_TRUE(parseCircuit(description, "c.txt", netlist, err));
  const ZeroDelayLoopGuard guard(netlist);
  std::string marks;
  for (int32_t w = 0; w < static_cast<int32_t>(netlist.slotCount()); ++w) {
    marks += !netlist.hasWire(w) ? '-' : guard.onLoop(w) ? '1' : '0';
  }
  return marks;
}

TEST(ZeroDelayLoopGuard, FindsOnlyWiresOnZeroDelayCycles) {
  const struct {
    const char* description;
    const char* loops;
  } cases[] = {
      {"NOT 0 0 1 NOT 0 1 2 NOT 0 2 3", "0000"},            // a chain
      {"NOT 0 0 1 NOT 0 1 2 NOT 0 2 0", "111"},             // a ring of three
      {"NOT 0 0 1 NOT 0 1 2 NOT 1 2 0", "000"},             // a ring with a delay in it
      {"NOT 0 1 1", "-1"},                                  // a gate feeding itself
      {"AND 0 1 2 3 OR 0 3 4 2 XOR 0 3 5 6", "-011000"},    // a loop with a branch off it
      {"NAND 0 1 4 3 NAND 0 2 3 4 NOT 0 5 1", "-00110"},    // a latch
      {"AND 3 1 2 3 OR 4 3 4 2", "-0000"},                  // no zero delay at all
  };
  for (const auto& c : cases) EXPECT_EQ(loopWires(c.description), c.loops) << c.description;
}

TEST(ZeroDelayLoopGuard, LongChainNeedsNoDeepRecursion) {
  std::string description;
  for (int i = 0; i < 200000; ++i) {
    description += "NOT 0 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  }
  description += "NOT 0 200000 0\n";
  const std::string loops = loopWires(description);
  EXPECT_EQ(loops, std::string(200001, '1'));
}

TEST(ZeroDelayLoopGuard, CountsPerWireAndTimeUnit) {
  Netlist netlist;
  std::ostringstream err;
  ASSERT_TRUE(parseCircuit("NOT 0 1 1 INPUT a 2", "c.txt", netlist, err));
  ZeroDelayLoopGuard guard(netlist);
  const int32_t loop = 1;
  const int32_t input = 2;
  for (int i = 0; i < ZeroDelayLoopGuard::EVENT_LIMIT; ++i) ASSERT_TRUE(guard.admit(loop, 3));
  EXPECT_FALSE(guard.admit(loop, 3));
  // A new time unit starts a new count; wires off loops are never counted.
  EXPECT_TRUE(guard.admit(loop, 4));
  for (int i = 0; i < 3 * ZeroDelayLoopGuard::EVENT_LIMIT; ++i) ASSERT_TRUE(guard.admit(input, 4));
}

}  // namespace
