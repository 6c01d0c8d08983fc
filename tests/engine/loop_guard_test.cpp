#include "engine/loop_guard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

// The guard's state hash: a state that comes back is found, with its
// period, and one that differs in a single value or pending event is not.
TEST(ZeroDelayLoopGuard, FindsAStateThatComesBack) {
  Netlist netlist;
  std::ostringstream err;
  ASSERT_TRUE(parseCircuit("NOT 0 1 2 NOT 0 2 1", "c.txt", netlist, err));
  ZeroDelayLoopGuard guard(netlist);
  ASSERT_TRUE(guard.hasLoops());
  EXPECT_EQ(guard.loopWires(), 2);
  // A two-step cycle: wire 1 goes 0 then 1, with one event pending after it.
  std::vector<StoredValue> values(3, stored(UNDEFINED));
  EventQueue queue;
  queue.push({0, LOW, 1, 0});
  queue.push({0, HIGH, 1, 1});
  int32_t time;
  EventQueue::Packed packed;
  ASSERT_TRUE(queue.pop(time, packed));
  guard.start(EventQueue::changeOf(packed), values, queue);
  int64_t steps = 0;
  bool found = false;
  for (; steps < 200 && !found; ++steps) {
    const uint32_t change = EventQueue::changeOf(packed);
    found = guard.step(change);
    if (found) break;
    // Handle it: the wire takes the value and the same event comes again.
    const int32_t wire = EventQueue::wireOf(packed);
    const LogicValue value = EventQueue::valueOf(packed);
    if (loaded(values[wire]) != value) guard.changed(wire, loaded(values[wire]), value);
    values[wire] = stored(value);
    queue.push({0, value, wire, 0});
    guard.pushed(change);
    ASSERT_TRUE(queue.pop(time, packed));
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(guard.period(), 2);
  EXPECT_LT(steps, 64);
}

}  // namespace
