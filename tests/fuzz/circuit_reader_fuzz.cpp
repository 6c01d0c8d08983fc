// libFuzzer harness for the circuit description reader: the input is the
// whole text of a description file. Beyond the sanitizers' reports, a read
// must leave a netlist that keeps its invariants, its messages must be the
// reader's own (reports of unknown keywords, and after a failed read an
// error naming the file and line), and it must come to what the plain
// reference reader comes to: the same netlist, the same outcome, the same
// line in the error. Read ahead on other threads, it comes to the same
// netlist and the same messages, byte for byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "netlist/netlist.h"
#include "reading/circuit_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_readers.h"

namespace {

// Aborts unless the two netlists hold the same circuit: name, maps, gates,
// slot count, and the same names for the wires those refer to.
void checkSameCircuit(const Netlist& read, const Netlist& expected) {
  FUZZ_CHECK(read.name() == expected.name(), "the reference reads the same circuit name");
  FUZZ_CHECK(read.inputs() == expected.inputs(), "the reference reads the same inputs");
  FUZZ_CHECK(read.outputs() == expected.outputs(), "the reference reads the same outputs");
  FUZZ_CHECK(read.slotCount() == expected.slotCount(), "the reference makes as many slots");
  const auto gates = read.gates();
  const auto expectedGates = expected.gates();
  FUZZ_CHECK(std::equal(gates.begin(), gates.end(), expectedGates.begin(), expectedGates.end()),
             "the reference reads the same gates");
  auto sameWire = [&](int32_t wire) {
    FUZZ_CHECK(read.hasWire(wire) && expected.hasWire(wire), "both have the wire");
    FUZZ_CHECK(read.wireName(wire) == expected.wireName(wire), "the reference names wires the same");
  };
  for (const NameMap* map : {&expected.inputs(), &expected.outputs()}) {
    for (const auto& entry : *map) sameWire(entry.second);
  }
  for (const Gate& gate : expectedGates) {
    sameWire(gate.in1);
    sameWire(gate.out);
    if (gate.in2 >= 0) sameWire(gate.in2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Netlist netlist;
  std::ostringstream err;
  const bool ok = parseCircuit(text, "f.txt", netlist, err);
  checkNetlist(netlist);
  const std::string messages = err.str();
  checkMessages(messages, {"Unrecognized keyword \""}, ok ? "" : "Error:  f.txt:");

  Netlist expected;
  const reference::Outcome want = reference::readCircuit(text, expected);
  expected.finish();
  FUZZ_CHECK(ok == want.ok, "the reference accepts the same descriptions");
  if (!ok) {
    const std::string where = "Error:  f.txt:" + std::to_string(want.errorLine) + ":";
    FUZZ_CHECK(lastLine(messages).starts_with(where), "the error names the reference's line");
  }
  FUZZ_CHECK(countLines(messages, "Unrecognized keyword \"") == want.unknownWords,
             "the reference steps over the same words");
  checkSameCircuit(netlist, expected);

  // Read ahead on other threads, in pieces of a few bytes: the same.
  Netlist ahead;
  std::ostringstream aheadErr;
  const bool aheadOk = parseCircuit(text, "f.txt", ahead, aheadErr, nullptr, {3, 1 + size % 47});
  FUZZ_CHECK(aheadOk == ok, "reading ahead accepts the same descriptions");
  FUZZ_CHECK(aheadErr.str() == messages, "reading ahead gives the same messages");
  checkSameCircuit(ahead, netlist);
  FUZZ_CHECK(ahead.fanoutCount() == netlist.fanoutCount() &&
                 std::equal(ahead.fanoutStarts(), ahead.fanoutStarts() + ahead.indexCount() + 1,
                            netlist.fanoutStarts()),
             "reading ahead makes the same fan-out");
  return 0;
}
