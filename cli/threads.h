#ifndef GATESIM_CLI_THREADS_H
#define GATESIM_CLI_THREADS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"

// The threads a simulation may use for big waves of events (see
// SimulationSettings): the same results with any number of them.
struct ThreadSettings {
  // The default: the processors this process may run on, at most this many.
  static constexpr int32_t DEFAULT_MAX_THREADS = 8;
  static constexpr int32_t MAX_THREADS = 256;

  int32_t threads = 1;
  int64_t waveFrom = 0;  // waves of this many events use the threads on any circuit; 0: big ones only
  // Reading cuts any description into pieces of this many bytes to read
  // ahead (see CircuitReadAhead); 0: big ones only, in pieces of its own size.
  int64_t readPiece = 0;
  // Settled evaluation where it is proven exact (see SettledRun); false
  // runs the event loop always.
  bool settled = true;
};

// The settings the environment asks for: GATESIM_THREADS=N, 1 to
// MAX_THREADS (1 turns the threads off), else the default;
// GATESIM_WAVES_FROM=N, for tests, to hand waves of N events or more to the
// threads whatever the circuit's size; GATESIM_READ_PIECE=N, for tests, to
// read any description ahead in pieces of N bytes; and GATESIM_SETTLED=0,
// to run the event loop where settled evaluation would give the same (1,
// the default, allows it). A value that is not such a number is left aside with a
// warning on `err`, from `program`.
ThreadSettings threadsFromEnvironment(std::string_view program, std::ostream& err);

constexpr OptionRule kThreadsRule = {0, "threads", 1};

// For --threads N: reads N into `settings`; false, with a message in
// `error`, for a value that is not a number from 1 to MAX_THREADS. True for
// every other option, which it leaves alone.
bool parseThreads(const ParsedOption& option, ThreadSettings& settings, std::string& error);

#endif  // GATESIM_CLI_THREADS_H
