#ifndef GATESIM_CLI_GATESIM_RUN_H
#define GATESIM_CLI_GATESIM_RUN_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "netlist/types.h"

class Circuit;

// What a run of gatesim touches outside itself: its three standard streams,
// the files it reads and the console's colours. The native program passes
// the process's own; the browser build passes strings and texts in memory.
class ProgramHost {
 public:
  virtual ~ProgramHost() = default;
  virtual std::ostream& out() = 0;
  virtual std::ostream& err() = 0;
  virtual std::istream& in() = 0;
  // Reads the whole file `fileName` into `text`. Returns false, after
  // "Error opening file <fileName>" and a line break on `err`, when there is
  // none to read.
  virtual bool readFile(const std::string& fileName, std::string& text, std::ostream& err) = 0;
  // The console colour calls of console.h; a host without a console ignores
  // them.
  virtual void saveAttribute() {}
  virtual void setAttribute(int /*attribute*/) {}
  virtual void restoreAttribute() {}
  // The threads the simulation may use for big waves of events (any number
  // gives the same results); one unless the host says otherwise.
  virtual int32_t threads() { return 1; }
  virtual int64_t waveFrom() { return 0; }
  // The pieces a description is read ahead in (see CircuitReadAhead).
  virtual int64_t readPiece() { return 0; }
  // Whether the run may take settled evaluation where it is proven to give
  // the same report (see Circuit::settled); a host that reads more of the
  // history than the report does says no, as the default does.
  virtual bool settled() { return false; }
  // Called with the simulated run (its netlist, history and current time),
  // the base name it was read under and whether it ran to the end, after the
  // report, when the case was read.
  virtual void finished(const Circuit& /*circuit*/, const std::string& /*baseName*/,
                        bool /*complete*/) {}
};

// Runs gatesim with the command line argv[0] to argv[argc - 1] on `host`:
// parses the arguments, asks for a base name when none was given, reads,
// simulates time units 0 to `endTime` and reports, as gatesim does. Returns
// the exit status. Running out of memory ends the run with "Error:  out of
// memory." and status 1, as does any other exception, with its message.
int runGatesim(int argc, const char* const* argv, ProgramHost& host, int32_t endTime = MAX_TIME);

#endif  // GATESIM_CLI_GATESIM_RUN_H
