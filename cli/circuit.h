#ifndef GATESIM_CLI_CIRCUIT_H
#define GATESIM_CLI_CIRCUIT_H

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "engine/history.h"
#include "netlist/netlist.h"
#include "netlist/stimulus.h"

// One run of the simulator as the programs drive it: read the circuit
// description, read the stimulus, simulate, report. Each step works on what
// the steps before it left: the netlist and the stimulus, then the history
// and the current time.
class Circuit {
 public:
  Circuit(int32_t mode, int32_t printFlags) : mode(mode), printFlags(printFlags) {}
  Circuit(const Circuit&) = delete;
  Circuit& operator=(const Circuit&) = delete;

  // Parses the circuit description `text`, read from `fileName`, into the
  // netlist. Returns false, after a message on `err`, when a statement in it
  // is malformed.
  bool parseCircuit(std::string_view text, std::string_view fileName, std::ostream& err);
  // Parses the stimulus `text` into the stimulus, for the inputs of the
  // netlist. Returns false, after a message on `err`, when a time in it is
  // malformed.
  bool parseStimulus(std::string_view text, std::string_view fileName, std::ostream& err);

  // Simulates time units 0 to endTime, recording into `history` and, with
  // PRINT_EVENTS, listing the events on `out`. Returns false, after a
  // message on `err`, when a time unit did not settle and the run stopped.
  // With `settled`, in mode 0 without PRINT_EVENTS, PRINT_DETAILED and
  // PRINT_RAW, it takes settled evaluation where that is proven to give
  // the same report (see SettledRun): the history then holds one entry at
  // each change of a wire's end-of-unit value, which the plain traces
  // draw alike, and nextSequence is -1.
  bool simulate(std::ostream& out = std::cout, std::ostream& err = std::cerr);

  // The trace report of the simulated run, and with PRINT_RAW the raw dump.
  void printTraces(std::ostream& out = std::cout) const;
  void printRawHistory(std::ostream& out = std::cout) const;

  int32_t mode;        // MODE_LATE, or any other value for MODE_EARLY
  int32_t printFlags;  // PRINT_* bits; other bits are carried along
  int32_t endTime = MAX_TIME;  // the last time unit simulated and reported
  int32_t threads = 1;         // see SimulationSettings; reading a big circuit too
  int64_t waveFrom = 0;
  size_t readPiece = 0;        // see CircuitReadAhead::pieceBytes
  bool settled = false;        // settled evaluation allowed (see simulate())
  Netlist netlist;
  Stimulus stimulus;
  History history;
  int32_t currentTime = 0;   // the latest time reached by the simulation
  int64_t nextSequence = 0;  // the number of events created; -1 when not counted
};

#endif  // GATESIM_CLI_CIRCUIT_H
