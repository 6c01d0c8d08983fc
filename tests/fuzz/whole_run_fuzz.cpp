// libFuzzer harness for a whole run of gatesim, in memory: it reads a
// circuit and a stimulus, simulates and reports as gatesim's run() does.
//
// Input format: the first byte chooses the mode (its value modulo 3, so
// '0', '1' and '2' are modes 0, 1 and 2), the second the print flags (its
// value modulo 16, so '0' to '9' and ':' to '?' are 0 to 15); the rest is
// the circuit description up to the first "%%", and the stimulus after it
// (none without a "%%").
//
// Beyond the sanitizers' reports it checks that the messages are the
// program's own, that the history holds only valid entries, and, for a run
// whose history keeps only the drawn wires, that the traces come out the
// same as from a run that keeps every wire and lists its events (for runs
// that are not too heavy to do twice).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/history.h"
#include "netlist/types.h"
#include "cli/circuit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kSeparator = "%%";

// The most events a run may have created, and the most wire slots it may
// have, for the comparison run after it: the second run doubles the time
// and the memory that an input takes.
constexpr int64_t kSecondRunEvents = 200'000;
constexpr size_t kSecondRunSlots = size_t{1} << 20;

// The messages a run may write, by their start.
constexpr std::string_view kCircuitError = "Error:  f.txt:";
constexpr std::string_view kStimulusError = "Error:  f_v.txt:";
constexpr std::string_view kUnknownKeyword = "Unrecognized keyword \"";
constexpr std::string_view kStimulusKeyword = "Error:  keyword \"";
constexpr std::string_view kStimulusName = "Error:  \"INPUT ";
constexpr std::string_view kStimulusWarning = "Warning:  f_v.txt:";
constexpr std::string_view kRunaway = "Error:  runaway events at time ";
constexpr std::string_view kZeroDelayLoop = "Error:  zero-delay loop at time ";

// Aborts unless every recorded entry lies between time 0 and the end time,
// in increasing time order, with a valid trace code.
void checkHistory(const Circuit& circuit) {
  for (size_t w = 0; w < circuit.history.slotCount(); ++w) {
    int32_t previous = -1;
    for (const Transition& entry : circuit.history.transitions(static_cast<int32_t>(w))) {
      FUZZ_CHECK(entry.time > previous && entry.time <= MAX_TIME, "entries in time order, up to the end");
      FUZZ_CHECK(entry.code >= 0 && entry.code <= 14, "a valid trace code");
      FUZZ_CHECK(circuit.netlist.hasIndex(static_cast<int32_t>(w)), "only wires have entries");
      previous = entry.time;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t mode = data[0] % 3;
  const int32_t printFlags = data[1] % 16;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t split = rest.find(kSeparator);
  const std::string_view circuitText = rest.substr(0, split);
  const std::string_view stimulusText =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + kSeparator.size());

  // As gatesim's run(), with every stream in memory.
  Circuit circuit(mode, printFlags);
  CappedStream out;
  CappedStream err;
  if (!circuit.parseCircuit(circuitText, "f.txt", err) ||
      !circuit.parseStimulus(stimulusText, "f_v.txt", err)) {
    err << "Error reading circuit description file\n";
    if (err.total() == err.kept().size()) {
      checkMessages(err.kept(), {kUnknownKeyword, kStimulusKeyword, kStimulusName, kStimulusWarning,
                                 kCircuitError, kStimulusError,
                                 "Error reading circuit description file"});
    }
    return 0;
  }
  const bool complete = circuit.simulate(out, err);
  circuit.printTraces(out);
  if (printFlags & PRINT_RAW) circuit.printRawHistory(out);

  // Messages are checked when they were all kept.
  if (err.total() == err.kept().size()) {
    checkMessages(err.kept(), {kUnknownKeyword, kStimulusKeyword, kStimulusName, kStimulusWarning},
                  complete ? "" : "Error:  ");
    if (!complete) {
      const std::string_view last = lastLine(err.kept());
      FUZZ_CHECK(last.starts_with(kRunaway) || last.starts_with(kZeroDelayLoop),
                 "a stopped run says why");
    }
  }
  checkHistory(circuit);

  // A history that keeps only the drawn wires draws the same traces as one
  // that keeps them all, and listing the events changes nothing either. The
  // second run is left out after a heavy first one, to keep the time and
  // memory an input takes here within the fuzzer's limits.
  if (!(printFlags & (PRINT_INTERNAL | PRINT_RAW)) && circuit.nextSequence <= kSecondRunEvents &&
      circuit.netlist.slotCount() <= kSecondRunSlots) {
    Circuit full(mode, printFlags | PRINT_RAW | PRINT_EVENTS);
    CappedStream ignored;
    full.parseCircuit(circuitText, "f.txt", ignored);
    full.parseStimulus(stimulusText, "f_v.txt", ignored);
    const bool fullComplete = full.simulate(ignored, ignored);
    FUZZ_CHECK(fullComplete == complete, "the same end with every wire kept");
    FUZZ_CHECK(full.currentTime == circuit.currentTime, "the same current time with every wire kept");
    FUZZ_CHECK(full.nextSequence == circuit.nextSequence, "the same events with every wire kept");
    full.printFlags = printFlags;
    CappedStream mine;
    CappedStream theirs;
    circuit.printTraces(mine);
    full.printTraces(theirs);
    FUZZ_CHECK(mine.total() == theirs.total() && mine.kept() == theirs.kept(),
               "the same traces with every wire kept");
  }
  return 0;
}
