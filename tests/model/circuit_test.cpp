/*
 * Checks how a Circuit grows its wire table and numbers its events. The tests call ensureWire
 * directly and look at the slots, wires and histories it leaves, two of them ending with the
 * shared invariant check; scheduling is checked through the event on top of the queue.
 */
#include "model/circuit.h"

#include <gtest/gtest.h>

namespace {

// The slot invariants: both pointers set or both null, number == index, and
// the last slot full.
void expectTableInvariants(const Circuit& circuit) {
  // Calling back() on an empty table is undefined, so the assert has to come first. It leaves only
  // this helper, not the test that called it.
  ASSERT_FALSE(circuit.wires.empty());
  EXPECT_NE(circuit.wires.back().wire, nullptr);
  for (size_t i = 0; i < circuit.wires.size(); ++i) {
    const WireSlot& slot = circuit.wires[i];
    EXPECT_EQ(slot.wire == nullptr, slot.history == nullptr) << "slot " << i;
    if (slot.wire != nullptr) {
      EXPECT_EQ(slot.wire->number, static_cast<int32_t>(i));
    }
  }
}

TEST(Circuit, EnsureWireGrowsTableAndFillsGaps) {
  Circuit circuit(MODE_LATE, 0);
  circuit.ensureWire(5, "five");
  ASSERT_EQ(circuit.wires.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(circuit.wires[i].wire, nullptr);
  const Wire* five = circuit.wires[5].wire;
  EXPECT_EQ(five->name, "five");
  EXPECT_EQ(five->value, UNDEFINED);
  EXPECT_TRUE(five->fanout.empty());
  // A new wire's history already holds one value, for time 0, which agrees with the wire's own
  // UNDEFINED.
  EXPECT_EQ(circuit.wires[5].history->values, std::vector<LogicValue>{UNDEFINED});

  // A number below the table's size fills a gap left by the earlier growth and does not resize the
  // table.
  circuit.ensureWire(3, "");
  EXPECT_EQ(circuit.wires.size(), 6u);
  EXPECT_NE(circuit.wires[3].wire, nullptr);
  expectTableInvariants(circuit);
}

TEST(Circuit, EnsureWireKeepsTheFirstWireAndName) {
  Circuit circuit(MODE_LATE, 0);
  circuit.ensureWire(2, "");
  Wire* first = circuit.wires[2].wire;
  WireHistory* history = circuit.wires[2].history;
  circuit.ensureWire(2, "late");
  EXPECT_EQ(circuit.wires[2].wire, first);
  EXPECT_EQ(circuit.wires[2].history, history);
  EXPECT_EQ(first->name, "");
  // Growing the table moves the slots but not the wires they point to.
  circuit.ensureWire(1000, "far");
  EXPECT_EQ(circuit.wires[2].wire, first);
  expectTableInvariants(circuit);
}

TEST(Circuit, NegativeNumberIsIgnored) {
  Circuit circuit(MODE_LATE, 0);
  circuit.ensureWire(-1, "x");
  EXPECT_TRUE(circuit.wires.empty());
}

TEST(Circuit, ScheduleNumbersEventsInCreationOrder) {
  Circuit circuit(MODE_LATE, 0);
  circuit.ensureWire(0, "a");
  Wire* wire = circuit.wires[0].wire;
  circuit.schedule(4, HIGH, wire);
  circuit.schedule(2, LOW, wire);
  // Sequences start at 0, so the two events get 0 and 1 and the next would get 2. The second event
  // is on top because time 2 comes before time 4.
  EXPECT_EQ(circuit.nextSequence, 2);
  EXPECT_EQ(circuit.events.top().sequence, 1);
  EXPECT_EQ(circuit.events.top().time, 2);
}

}  // namespace
