#ifndef GATESIM_NETLIST_TYPES_H
#define GATESIM_NETLIST_TYPES_H

#include <cstdint>

// Values, limits and option bits shared by every part of the simulator.

// A signal value in three-valued logic: LOW, HIGH or UNDEFINED.
using LogicValue = int32_t;
constexpr LogicValue LOW = 0;
constexpr LogicValue HIGH = 1;
constexpr LogicValue UNDEFINED = 2;

// A LogicValue as the event loop stores it, one byte a wire. It is not a
// character type, so that the compiler need not assume that a store to it
// changes any other object.
enum class StoredValue : uint8_t {};
inline StoredValue stored(LogicValue value) { return static_cast<StoredValue>(value); }
inline LogicValue loaded(StoredValue value) { return static_cast<LogicValue>(value); }

// Events up to and including this time are simulated.
constexpr int32_t MAX_TIME = 60;

// Highest wire number a circuit description may use; it fits the 24 bits
// that an event keeps for its wire.
constexpr int32_t MAX_WIRE_NUMBER = 16777215;

// Bits of the print flags. Other bits are carried along and never tested.
constexpr int32_t PRINT_EVENTS = 1;    // list every event as it is handled
constexpr int32_t PRINT_INTERNAL = 2;  // trace the unnamed (internal) wires too
constexpr int32_t PRINT_DETAILED = 4;  // detailed traces and their legend
constexpr int32_t PRINT_RAW = 8;       // raw dump of every wire's transitions

// Simulation modes. Every mode other than MODE_LATE runs as MODE_EARLY.
constexpr int32_t MODE_LATE = 0;   // a wire takes its new value after its fan-out is evaluated
constexpr int32_t MODE_EARLY = 1;  // a wire takes its new value before its fan-out is evaluated

#endif  // GATESIM_NETLIST_TYPES_H
