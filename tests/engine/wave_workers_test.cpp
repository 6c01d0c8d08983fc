#include "engine/wave_workers.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <vector>

#include "engine/event_queue.h"
#include "reading/circuit_reader.h"

namespace {

// Eight AND gates, wire 10 + k = a AND input k (delay 1 + k), where a is
// wire 1 and the inputs are wires 2 to 9: a wave changing the inputs creates
// events only when a is high, in the order of its events.
struct Fixture {
  Fixture() {
    std::string text = "INPUT a 1";
    for (int k = 2; k <= 9; ++k) text += " INPUT i" + std::to_string(k) + " " + std::to_string(k);
    for (int k = 2; k <= 9; ++k) {
      text += " AND " + std::to_string(k - 1) + " 1 " + std::to_string(k) + " " + std::to_string(8 + k);
    }
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(text, "c.txt", netlist, messages)) << messages.str();
    values.assign(netlist.indexCount(), stored(LOW));
  }
  static uint32_t change(int32_t wire, LogicValue value) {
    return CompactEventQueue::pack(wire, value, 0);
  }
  // The wave raising inputs 2 to 9, in order, and what it created. (A
  // wave stays unchanged until the next one is finished: each is kept.)
  std::vector<std::pair<uint32_t, int32_t>> raiseAll(WaveWorkers<uint32_t>& workers) {
    std::vector<uint32_t>& wave = waves.emplace_back();
    for (int k = 2; k <= 9; ++k) wave.push_back(change(k, HIGH));
    workers.start(wave, values);
    EXPECT_TRUE(workers.finish());
    std::vector<std::pair<uint32_t, int32_t>> created;
    workers.forEachCreated([&](const CreatedEvent& e) { created.emplace_back(e.change, e.delay); });
    EXPECT_EQ(workers.created(), created.size());
    return created;
  }
  Netlist netlist;
  BigArray<StoredValue> values;
  std::deque<std::vector<uint32_t>> waves;
};

std::vector<std::pair<uint32_t, int32_t>> allOutputsHigh() {
  std::vector<std::pair<uint32_t, int32_t>> expected;
  for (int k = 2; k <= 9; ++k) expected.emplace_back(Fixture::change(8 + k, HIGH), k - 1);
  return expected;
}

// The copies follow the events the caller handles alone, and are made
// afresh from the caller's values after a wave rolled back: on any number
// of threads, every share contributing, in the order of the wave.
TEST(WaveWorkers, CopiesFollowTheCallerThroughLogAndResync) {
  for (int32_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    Fixture f;
    WaveWorkers<uint32_t> workers(f.netlist, false, threads, f.values);
    EXPECT_TRUE(f.raiseAll(workers).empty());  // a is low
    EXPECT_EQ(workers.work(), 8 + 8);

    // The caller lowers the inputs again and raises a, alone.
    for (int k = 2; k <= 9; ++k) workers.handledAlone(Fixture::change(k, LOW));
    workers.handledAlone(Fixture::change(1, HIGH));
    EXPECT_EQ(f.raiseAll(workers), allOutputsHigh());

    // The caller takes the wave back: its own values, a high and the inputs
    // low, are the copies' again, and the same wave creates the same events.
    workers.rollBack();
    f.values[1] = stored(HIGH);
    EXPECT_EQ(f.raiseAll(workers), allOutputsHigh());
    // Without a roll-back, the copies hold the wave's values: nothing new.
    EXPECT_TRUE(f.raiseAll(workers).empty());
  }
}

// Mode 1 compares with the output wire's value: an output already high
// gives no event.
TEST(WaveWorkers, EarlyModeReadsTheOutputWire) {
  Fixture f;
  f.values[1] = stored(HIGH);
  f.values[10] = stored(HIGH);
  WaveWorkers<uint32_t> workers(f.netlist, true, 3, f.values);
  auto expected = allOutputsHigh();
  expected.erase(expected.begin());
  EXPECT_EQ(f.raiseAll(workers), expected);
}

}  // namespace
