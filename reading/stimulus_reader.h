#ifndef GATESIM_READING_STIMULUS_READER_H
#define GATESIM_READING_STIMULUS_READER_H

#include <iosfwd>
#include <string>
#include <string_view>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"

// Reads the stimulus file `fileName`: two header tokens, then records
// "INPUT <name> <time> <value>", each naming an input of `netlist`; appends
// one event per accepted record to `stimulus`, in file order. Returns false,
// after a message on `err`, when the file cannot be read or a time in it is
// malformed; records that can be stepped over are reported and skipped.
bool readStimulusFile(const std::string& fileName, const Netlist& netlist, Stimulus& stimulus,
                      std::ostream& err);

// The same for a stimulus already in memory.
bool parseStimulus(std::string_view text, std::string_view fileName, const Netlist& netlist,
                   Stimulus& stimulus, std::ostream& err);

#endif  // GATESIM_READING_STIMULUS_READER_H
