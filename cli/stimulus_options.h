#ifndef GATESIM_CLI_STIMULUS_OPTIONS_H
#define GATESIM_CLI_STIMULUS_OPTIONS_H

// The options of gatesim-stimulus that name inputs (--clock, --pulse, --set,
// --random, --exhaustive, --count), read into the sources of a stimulus.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "reports/buses.h"
#include "reports/stimulus_writer.h"

// A usage error or a name that is no input: the message and the status 2.
struct StimulusFailure {
  std::string message;
  bool usage = true;  // false: no "Try --help" hint
};

// The inputs of the circuit by name, and its buses of inputs.
class InputNames {
 public:
  InputNames(const Netlist& netlist, std::string fileName);

  // The inputs `names` stands for, each bus from bit 0 up, with their bits in
  // the number they make. False, with `failure`, for a name that is none.
  bool resolve(std::string_view option, std::string_view names,
               std::vector<StimulusSource::Input>& inputs, StimulusFailure& failure) const;

 private:
  bool lookUp(std::string_view name, std::vector<std::string>& bits) const;
  std::string whatIs(std::string_view name) const;

  const Netlist& netlist_;
  std::string fileName_;
  std::map<std::string, Bus> buses_;
};

// The settings that every vector option (--random, --exhaustive, --count)
// shares.
struct VectorSettings {
  int64_t period = 0;
  int64_t seed = 0;
  bool gray = false;
};

// Reads the option `name` (clock, pulse, set, random, exhaustive or count)
// with its value into `source`. Each --random draws from a generator of its
// own, the seed plus `randomSources`, which it counts up, so that adding one
// leaves the values of the others as they were. False, with `failure`, for a
// malformed value or a name that is no input.
bool readStimulusSource(const InputNames& names, std::string_view name, std::string_view value,
                        const VectorSettings& vectors, uint64_t& randomSources,
                        StimulusSource& source, StimulusFailure& failure);

// Whether `name` is one of the options that readStimulusSource reads.
bool isStimulusSource(std::string_view name);

// The inputs of the netlist that none of the sources names, by wire.
std::vector<std::string> inputsNamedByNone(const Netlist& netlist,
                                           const std::vector<StimulusSource>& sources);

// The warning for a --set, --pulse or --clock `source` (the option `name`
// with `value`) that begins after `until`, of which the stimulus then holds
// nothing that a run sees; empty for any other.
std::string beyondEndWarning(std::string_view name, std::string_view value,
                             const StimulusSource& source, int64_t until);

// 'TEXT', with its control bytes as \xHH, for messages.
std::string quotedArgument(std::string_view text);

// A whole number from `low` to `high` for the option's field `what`.
bool stimulusNumber(std::string_view option, std::string_view what, std::string_view text,
                    int64_t low, int64_t high, int64_t& value, StimulusFailure& failure);

#endif  // GATESIM_CLI_STIMULUS_OPTIONS_H
