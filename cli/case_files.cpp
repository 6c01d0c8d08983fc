#include "cli/case_files.h"

#include <ostream>

#include "netlist/text.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reading/text_file.h"

bool readInputFile(const std::string& fileName, std::string& text, std::ostream& err) {
  return readTextFile(fileName, text, err, printableString(fileName));
}

bool readCircuitAlone(const std::string& circuitFile, Netlist& netlist, std::ostream& err) {
  std::string text;
  if (readInputFile(circuitFile, text, err) &&
      parseCircuit(text, printableString(circuitFile), netlist, err)) {
    return true;
  }
  err << "Error reading circuit description file\n";
  return false;
}

bool readCase(const std::string& circuitFile, const std::string& stimulusFile, Netlist& netlist,
              Stimulus& stimulus, std::ostream& err) {
  std::string text;
  const bool circuitRead = readInputFile(circuitFile, text, err) &&
                           parseCircuit(text, printableString(circuitFile), netlist, err);
  if (!circuitRead || !readInputFile(stimulusFile, text, err) ||
      !parseStimulus(text, printableString(stimulusFile), netlist, stimulus, err)) {
    err << "Error reading circuit description file\n";
    return false;
  }
  return true;
}
