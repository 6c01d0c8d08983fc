// libFuzzer harness for the BLIF reader: the first byte chooses the
// delays, the rest is the netlist file. What the reader accepts must come
// back whole through the description writer and gatesim's readers (see
// import_round_trip.h); what it refuses, it refuses with a message naming
// the file.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "reading/blif_reader.h"
#include "tests/fuzz/import_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  ImportedNetlist imported;
  std::ostringstream err;
  if (!parseBlif(text, "f.blif", imported, err)) {
    FUZZ_CHECK(err.str().rfind("f.blif:", 0) == 0, "a refusal names the file");
    return 0;
  }
  checkImportRoundTrip(imported, data[0]);
  return 0;
}
