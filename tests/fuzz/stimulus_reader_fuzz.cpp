// libFuzzer harness for the stimulus reader: the input is the whole text of
// a stimulus file, read for a fixed netlist with the inputs A, B, Cin and a.
// Beyond the sanitizers' reports, every queued record must name one of those
// inputs with a time that is not negative and a value of the three, the
// messages must be the reader's own, and the read must come to what the
// plain reference reader comes to.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_readers.h"

namespace {

// The netlist every stimulus is read for: a full adder, and an input "a"
// whose wire is also an output, as in many of the golden cases.
const Netlist& fixedNetlist() {
  static const Netlist netlist = [] {
    Netlist built;
    std::ostringstream ignored;
    parseCircuit("CIRCUIT full\nINPUT A 1\nINPUT B 2\nINPUT Cin 3\nOUTPUT S 5\nOUTPUT Cout 8\n"
                 "XOR 2 1 2 4\nXOR 2 4 3 5\nAND 1 1 2 6\nAND 1 4 3 7\nOR 1 6 7 8\n"
                 "INPUT a 9\nOUTPUT y 9\n",
                 "fixed.txt", built, ignored);
    return built;
  }();
  return netlist;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Netlist& netlist = fixedNetlist();
  Stimulus stimulus;
  std::ostringstream err;
  const bool ok = parseStimulus(text, "f_v.txt", netlist, stimulus, err);
  for (const StimulusEvent& event : stimulus) {
    FUZZ_CHECK(event.time >= 0, "a queued time is not negative");
    FUZZ_CHECK(event.value == LOW || event.value == HIGH || event.value == UNDEFINED,
               "a queued value is one of the three");
    bool input = false;
    for (const auto& entry : netlist.inputs()) input = input || entry.second == event.wire;
    FUZZ_CHECK(input, "a queued record names an input");
  }
  const std::string messages = err.str();
  checkMessages(messages,
                {"Error:  keyword \"", "Error:  \"INPUT ", "Warning:  f_v.txt:"},
                ok ? "" : "Error:  f_v.txt:");
  // A record cut short by the end of the file ends the read.
  const size_t incomplete = messages.find("\" is incomplete and is not queued.\n");
  if (incomplete != std::string::npos) {
    FUZZ_CHECK(ok && incomplete + 35 == messages.size(), "the incomplete record is the last message");
  }

  Stimulus expected;
  const reference::Outcome want = reference::readStimulus(text, netlist, expected);
  FUZZ_CHECK(ok == want.ok, "the reference accepts the same stimuli");
  if (!ok) {
    const std::string where = "Error:  f_v.txt:" + std::to_string(want.errorLine) + ":";
    FUZZ_CHECK(lastLine(messages).starts_with(where), "the error names the reference's line");
  }
  FUZZ_CHECK(stimulus == expected, "the reference queues the same records");
  FUZZ_CHECK(countLines(messages, "Error:  keyword \"") == want.unknownWords,
             "the reference steps over the same words");
  FUZZ_CHECK(countLines(messages, "Error:  \"INPUT ") +
                     countLines(messages, "Warning:  f_v.txt:", "\" is negative; the record is skipped.") ==
                 want.skipped,
             "the reference skips the same records");
  FUZZ_CHECK((incomplete != std::string::npos) == want.incomplete,
             "the reference finds the same record cut short");
  return 0;
}
