#ifndef GATESIM_READING_STIMULUS_READER_H
#define GATESIM_READING_STIMULUS_READER_H

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"

// Reads the stimulus file `fileName`: two header tokens, then records
// "INPUT <name> <time> <value>", each naming an input of `netlist`; appends
// one event per accepted record to `stimulus`, in file order. Returns false,
// after a message on `err`, when the file cannot be read or a time in it is
// malformed; records that can be stepped over are reported and skipped.
bool readStimulusFile(const std::string& fileName, const Netlist& netlist, Stimulus& stimulus,
                      std::ostream& err);

// One item of a stimulus file as the reader took it, for tools that point at
// lines: a header token, a record (queued or not) or an unknown keyword.
struct StimulusItem {
  enum class Kind { Header, Record, Unknown };
  Kind kind;
  int64_t line;
  std::string_view text;  // the header token, the record's input name or the keyword
  int32_t time = 0;       // Record
  char value = 0;         // Record: the value character
  int32_t wire = -1;      // Record: the input's wire; -1 for a name that is no input
};

// The same for a stimulus already in memory. With `items`, every item read
// is appended to it, in file order; its views point into `text`.
bool parseStimulus(std::string_view text, std::string_view fileName, const Netlist& netlist,
                   Stimulus& stimulus, std::ostream& err,
                   std::vector<StimulusItem>* items = nullptr);

#endif  // GATESIM_READING_STIMULUS_READER_H
