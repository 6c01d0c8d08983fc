#include "programs/case_files.h"

#include <ostream>

#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

bool readCase(const std::string& circuitFile, const std::string& stimulusFile, Netlist& netlist,
              Stimulus& stimulus, std::ostream& err) {
  if (!readCircuitFile(circuitFile, netlist, err) ||
      !readStimulusFile(stimulusFile, netlist, stimulus, err)) {
    err << "Error reading circuit description file\n";
    return false;
  }
  return true;
}
