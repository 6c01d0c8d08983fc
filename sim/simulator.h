#ifndef GATESIM_SIM_SIMULATOR_H
#define GATESIM_SIM_SIMULATOR_H

#include <iosfwd>

#include "model/wire_history.h"

// The state digit of the event list for a value or trace code: '0' for the
// codes that end LOW, '1' for those that end HIGH, '2' for every other.
char stateDigit(TraceCode code);

// Writes stateDigit(code) to `out`.
void printStateDigit(TraceCode code, std::ostream& out);

#endif  // GATESIM_SIM_SIMULATOR_H
