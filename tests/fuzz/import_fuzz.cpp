// libFuzzer harness for gatesim-import's readers and lowering: the first
// byte of the input chooses the reader (even: BLIF, odd: .bench) and the
// storage options (bit 1: --init 0, bit 2: --init 1, bit 3: a clock named
// "clock" on the command line), the rest is the netlist's text. A netlist
// that reads is lowered; beyond the sanitizers' reports, every gate of the
// lowered netlist must use wires below its wire count, its cell map must
// read back and match its description, and every message must end its line.
// With bit 6 of the first byte, the rest is a cell map instead, read and
// checked against a fixed circuit of a flip-flop and a latch, and the
// timing of the cells of a map that matches is measured.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "netlist/imported_netlist.h"
#include "netlist/lowering.h"
#include "reading/bench_reader.h"
#include "reading/blif_reader.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"
#include "timing/cell_timing.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The cell map `text` against a flip-flop with a reset and a latch with a
// value at power-on.
void fuzzCellMap(std::string_view text) {
  static const Netlist* const circuit = [] {
    ImportedNetlist imported;
    std::ostringstream err;
    LoweredNetlist lowered;
    parseBlif(".inputs d c r e\n.outputs q l\n.subckt $_DFF_PN0_ C=c D=d Q=q R=r\n"
              ".latch d l ah e 1\n",
              "t.blif", imported, err);
    lowerNetlist(imported, {}, "t.blif", lowered, err);
    std::ostringstream description;
    writeDescription(lowered, description);
    auto* netlist = new Netlist;
    parseCircuit(description.str(), "t.txt", *netlist, err);
    return netlist;
  }();
  std::ostringstream err;
  CellMap map;
  const bool good = parseCellMap(text, "f.cells", map, err) && checkCellMap(map, *circuit, "f.cells", err);
  const std::string messages = err.str();
  FUZZ_CHECK(good == messages.empty(), "a cell map is refused exactly with a message");
  FUZZ_CHECK(messages.empty() || messages.back() == '\n', "messages end their lines");
  if (!good) return;
  CellTimingLibrary library;
  for (const StorageCell& cell : map.cells) {
    FUZZ_CHECK(cell.gates.size() == cell.wires.size(), "a checked cell has a gate per wire");
    FUZZ_CHECK(library.timing(cell, *circuit).known, "a cell of the circuit has its timing");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (choice & 64) {
    fuzzCellMap(text);
    return 0;
  }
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
      // The cell map reads back and matches the description.
      std::ostringstream description;
      std::ostringstream cells;
      writeDescription(lowered, description);
      writeCellMap(lowered.cells, "fuzz", cells);
      std::ostringstream readBack;
      Netlist netlist;
      CellMap map;
      if (parseCircuit(description.str(), "f.txt", netlist, readBack)) {
        FUZZ_CHECK(parseCellMap(cells.str(), "f.cells", map, readBack) &&
                       checkCellMap(map, netlist, "f.cells", readBack),
                   "the cell map of a lowered netlist matches its description");
        FUZZ_CHECK(map.cells.size() == lowered.cells.size(), "every cell is in the map");
      }
    }
  }
  const std::string messages = err.str();
  FUZZ_CHECK(messages.empty() || messages.back() == '\n', "messages end their lines");
  FUZZ_CHECK(read || !messages.empty(), "a netlist that does not read says why");
  return 0;
}
