#include "engine/loop_guard.h"

#include <gtest/gtest.h>

#include <functional>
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

// The guard watching one busy time unit of a ring of two zero-delay
// inverters, driven as the simulator drives it: wire 1 is given 0 and then
// 1, each event handled sets its wire and comes back at the same time
// (`copies` times), and `alsoFlipped(step, value)` names a wire whose value
// the step flips besides (-1 for none), given the step's number and the value
// it handles: a change that no pending event shows.
// Returns whether a state came back within 200 steps, at which step and
// with which period.
struct Watched {
  bool found = false;
  int64_t steps = 0;
  int64_t period = 0;
};

Watched watchRing(int copies, const std::function<int32_t(int64_t, LogicValue)>& alsoFlipped) {
  Netlist netlist;
  std::ostringstream err;
  EXPECT_TRUE(parseCircuit("NOT 0 1 2 NOT 0 2 1", "c.txt", netlist, err));
  ZeroDelayLoopGuard guard(netlist);
  EXPECT_TRUE(guard.hasLoops());
  EXPECT_EQ(guard.loopWires(), 2);
  std::vector<StoredValue> values(256, stored(UNDEFINED));
  EventQueue queue;
  queue.push({0, LOW, 1, 0});
  queue.push({0, HIGH, 1, 1});
  int32_t time = 0;
  EventQueue::Packed packed = 0;
  EXPECT_TRUE(queue.pop(time, packed));
  guard.start(EventQueue::changeOf(packed), values, queue);
  Watched watched;
  for (; watched.steps < 200; ++watched.steps) {
    const uint32_t change = EventQueue::changeOf(packed);
    if (guard.step(change)) {
      watched.found = true;
      watched.period = guard.period();
      break;
    }
    const int32_t wire = EventQueue::wireOf(packed);
    const LogicValue value = EventQueue::valueOf(packed);
    if (loaded(values[wire]) != value) guard.changed(wire, loaded(values[wire]), value);
    values[wire] = stored(value);
    for (int i = 0; i < copies; ++i) {
      queue.push({0, value, wire, 0});
      guard.pushed(change);
    }
    const int32_t other = alsoFlipped(watched.steps, value);
    if (other >= 0) {
      const LogicValue from = loaded(values[other]);
      const LogicValue to = from == HIGH ? LOW : HIGH;
      guard.changed(other, from, to);
      values[other] = stored(to);
    }
    EXPECT_TRUE(queue.pop(time, packed));
  }
  return watched;
}

// A state that comes back is found, with its period; one that differs in a
// single value (wire 5, flipped at every 1 handled, makes the state come back
// after 4 events, not 2) or in its pending events is not taken for it.
TEST(ZeroDelayLoopGuard, FindsAStateThatComesBackAndNoOtherOne) {
  const struct {
    const char* name;
    int copies;
    std::function<int32_t(int64_t, LogicValue)> alsoFlipped;
    bool found;
    int64_t period;
  } cases[] = {
      {"the ring alone", 1, [](int64_t, LogicValue) { return -1; }, true, 2},
      {"wire 5 flipped at every 1", 1, [](int64_t, LogicValue v) { return v == HIGH ? 5 : -1; },
       true, 4},
      {"a new wire flipped at every event", 1,
       [](int64_t step, LogicValue) { return static_cast<int32_t>(10 + step); }, false, 0},
      {"every event coming back twice", 2, [](int64_t, LogicValue) { return -1; }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Watched watched = watchRing(c.copies, c.alsoFlipped);
    EXPECT_EQ(watched.found, c.found);
    EXPECT_EQ(watched.period, c.period);
    if (c.found) {
      EXPECT_LT(watched.steps, 64);
    }
  }
}

}  // namespace
