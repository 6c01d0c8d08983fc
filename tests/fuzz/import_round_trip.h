#ifndef GATESIM_TESTS_FUZZ_IMPORT_ROUND_TRIP_H
#define GATESIM_TESTS_FUZZ_IMPORT_ROUND_TRIP_H

// The round trip of the import harnesses: a netlist that the .bench or BLIF
// reader accepted is lowered, written as a description and a random
// stimulus, and read back by gatesim's readers, which must find the same
// name, the same inputs, constants and outputs on the same wires, the same
// gates and every stimulus record, without a message.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/description_writer.h"
#include "tests/fuzz/fuzz_support.h"

// The options come from the first byte of the input: the delay (0 to 3) and
// whether delays are random. Returns after the checks; aborts on a fault.
inline void checkImportRoundTrip(const ImportedNetlist& imported, uint8_t options) {
  DelayOptions delays;
  delays.delay = options & 3;
  delays.random = (options & 4) != 0;
  delays.min = 0;
  delays.max = (options >> 3) & 7;
  delays.seed = options;
  LoweredNetlist lowered;
  std::ostringstream lowerMessages;
  if (!lowerNetlist(imported, delays, "f", lowered, lowerMessages)) return;

  std::ostringstream description;
  writeDescription(lowered, description);
  Netlist read;
  std::ostringstream messages;
  FUZZ_CHECK(parseCircuit(description.str(), "d.txt", read, messages),
             "the description reads back");
  FUZZ_CHECK(messages.str().empty(), "the description reads back without a message");
  FUZZ_CHECK(read.name() == lowered.name, "the same circuit name");
  const size_t powerOn = lowered.powerOn.wire >= 0 ? 1 : 0;
  FUZZ_CHECK(read.inputs().size() == lowered.inputs.size() + lowered.constants.size() + powerOn,
             "every input, constant and power-on input is an input, each name once");
  if (powerOn != 0) {
    const auto found = read.inputs().find(lowered.powerOn.name);
    FUZZ_CHECK(found != read.inputs().end() && found->second == lowered.powerOn.wire,
               "the power-on input on its wire");
  }
  for (const NamedWire& input : lowered.inputs) {
    const auto found = read.inputs().find(input.name);
    FUZZ_CHECK(found != read.inputs().end() && found->second == input.wire, "an input on its wire");
  }
  for (const ConstantInput& constant : lowered.constants) {
    const auto found = read.inputs().find(constant.name);
    FUZZ_CHECK(found != read.inputs().end() && found->second == constant.wire,
               "a constant on its wire");
  }
  for (const NamedWire& output : lowered.outputs) {
    const auto found = read.outputs().find(output.name);
    FUZZ_CHECK(found != read.outputs().end() && found->second == output.wire,
               "an output on its wire");
  }
  const auto gates = read.gates();
  FUZZ_CHECK(gates.size() == lowered.gates.size(), "as many gates");
  for (size_t g = 0; g < gates.size(); ++g) {
    const Gate& a = gates[g];
    const Gate& b = lowered.gates[g];
    FUZZ_CHECK(a.type == b.type && a.delay == b.delay && a.in1 == b.in1 && a.in2 == b.in2 &&
                   a.out == b.out,
               "the same gate, in order");
  }

  RandomStimulusOptions vectors;
  vectors.period = 1 + (options >> 6);
  vectors.seed = options;
  vectors.until = 6;
  std::ostringstream stimulusText;
  writeRandomStimulus(lowered, vectors, stimulusText);
  Stimulus stimulus;
  FUZZ_CHECK(parseStimulus(stimulusText.str(), "d_v.txt", read, stimulus, messages),
             "the stimulus reads back");
  FUZZ_CHECK(messages.str().empty(), "the stimulus reads back without a message");
  const size_t perVector = lowered.inputs.size();
  const size_t vectorCount = static_cast<size_t>(vectors.until / vectors.period) + 1;
  // The constants, the power-on pulse (a 1 at time 0, a 0 at its end), then
  // the vectors.
  const size_t first = lowered.constants.size() + 2 * powerOn;
  FUZZ_CHECK(stimulus.size() == first + perVector * vectorCount, "every stimulus record is read");
  for (size_t i = 0; i < lowered.constants.size(); ++i) {
    FUZZ_CHECK(stimulus[i].time == 0 && stimulus[i].wire == lowered.constants[i].wire &&
                   stimulus[i].value == lowered.constants[i].value,
               "a constant's record");
  }
  if (powerOn != 0) {
    const StimulusEvent& on = stimulus[lowered.constants.size()];
    const StimulusEvent& off = stimulus[lowered.constants.size() + 1];
    FUZZ_CHECK(on.wire == lowered.powerOn.wire && on.time == 0 && on.value == HIGH &&
                   off.wire == lowered.powerOn.wire && off.time == lowered.powerOn.end &&
                   off.value == LOW,
               "the power-on pulse");
  }
  for (size_t i = first; i < stimulus.size(); ++i) {
    const size_t k = i - first;
    FUZZ_CHECK(stimulus[i].wire == lowered.inputs[k % perVector].wire &&
                   stimulus[i].time == static_cast<int32_t>(k / perVector) * vectors.period &&
                   (stimulus[i].value == LOW || stimulus[i].value == HIGH),
               "a vector's record");
  }
}

#endif  // GATESIM_TESTS_FUZZ_IMPORT_ROUND_TRIP_H
