// libFuzzer harness for gatesim-import's readers and lowering: the first
// byte of the input chooses the reader (even: BLIF, odd: .bench) and the
// storage options (bit 1: --init 0, bit 2: --init 1, bit 3: a clock named
// "clock" on the command line), the rest is the netlist's text. A netlist
// that reads is lowered; beyond the sanitizers' reports, every gate of the
// lowered netlist must use wires below its wire count, and every message
// must end its line.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "reading/bench_reader.h"
#include "reading/blif_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  ImportedNetlist imported;
  std::ostringstream err;
  const bool blif = (choice & 1) == 0;
  const bool read = blif ? parseBlif(text, "f.blif", imported, err)
                         : parseBench(text, "f.bench", imported, err);
  if (read) {
    StorageOptions storage;
    if (choice & 2) storage.init = 0;
    if (choice & 4) storage.init = 1;
    storage.clockGiven = (choice & 8) != 0;
    LoweredNetlist lowered;
    if (lowerNetlist(imported, {}, "f", lowered, err, storage)) {
      for (const Gate& gate : lowered.gates) {
        FUZZ_CHECK(gate.in1 >= 0 && gate.in1 < lowered.wireCount, "a gate's input is a wire");
        FUZZ_CHECK(gate.type == NOT || (gate.in2 >= 0 && gate.in2 < lowered.wireCount),
                   "a gate's second input is a wire");
        FUZZ_CHECK(gate.out >= 0 && gate.out < lowered.wireCount, "a gate's output is a wire");
      }
      FUZZ_CHECK(lowered.powerOn.wire < lowered.wireCount, "the power-on input is a wire");
    }
  }
  const std::string messages = err.str();
  FUZZ_CHECK(messages.empty() || messages.back() == '\n', "messages end their lines");
  FUZZ_CHECK(read || !messages.empty(), "a netlist that does not read says why");
  return 0;
}
