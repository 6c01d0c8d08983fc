/*
 * Builds a wire and extends the list of gates it feeds.
 */
#include "model/wire.h"

#include <utility>

Wire::Wire(int32_t number, std::string name, LogicValue value)
    : name(std::move(name)), number(number), value(value) {}

void Wire::addFanout(Gate* gate) { fanout.push_back(gate); }
