#ifndef GATESIM_CLI_CASE_FILES_H
#define GATESIM_CLI_CASE_FILES_H

#include <iosfwd>
#include <string>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"

// Reads the whole file `fileName` into `text` as readTextFile does, for a
// companion program: the name in the message has its control bytes
// escaped, as every text that the companions echo has.
bool readInputFile(const std::string& fileName, std::string& text, std::ostream& err);

// Reads the circuit description alone, as readCase does; false, after the
// reader's message and "Error reading circuit description file", when it
// cannot be read or is malformed.
bool readCircuitAlone(const std::string& circuitFile, Netlist& netlist, std::ostream& err);

// Reads a test case as gatesim reads it: the circuit description, then,
// when that succeeded, the stimulus. The readers write their own messages
// to `err`, naming the files with their control bytes escaped; when either
// fails, "Error reading circuit description file" follows and the result is
// false.
bool readCase(const std::string& circuitFile, const std::string& stimulusFile, Netlist& netlist,
              Stimulus& stimulus, std::ostream& err);

#endif  // GATESIM_CLI_CASE_FILES_H
