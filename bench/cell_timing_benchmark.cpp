// The cell map and the timing of the storage cells on the largest ISCAS-89
// netlist of ../shared (or $GATESIM_SHARED), s38417, imported as
// gatesim-import does: reading and checking the cell map, and timing every
// cell, each against reading the circuit description in the same run (the
// peer), with every delay 1 (one model for all cells) and with delays
// drawn from 1 to 4 (a model nearly per cell).
//   cell_timing_benchmark [NETLIST.bench]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "netlist/lowering.h"
#include "reading/bench_reader.h"
#include "reading/cell_map_reader.h"
#include "reading/circuit_reader.h"
#include "reading/text_file.h"
#include "reports/cell_map_writer.h"
#include "reports/description_writer.h"
#include "timing/cell_timing.h"

namespace {

template <class F>
double seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs of `f`.
template <class F>
double best(F f) {
  double least = seconds(f);
  for (int i = 0; i < 2; ++i) least = std::min(least, seconds(f));
  return least;
}

}  // namespace

int main(int argc, char** argv) {
  const char* shared = std::getenv("GATESIM_SHARED");
  const std::string folder = shared != nullptr && *shared != '\0' ? shared : GATESIM_SHARED_DIR;
  const std::string path = argc > 1 ? argv[1] : folder + "/iscas89/s38417.bench";
  std::string text;
  ImportedNetlist imported;
  if (!readTextFile(path, text, std::cerr) || !parseBench(text, path, imported, std::cerr)) {
    std::cerr << "cell_timing_benchmark: cannot read " << path << "\n";
    return 2;
  }
  std::printf("%-22s %10s %10s %12s %8s %8s\n", "delays", "circuit", "cell map", "timing", "cells",
              "models");
  for (const bool random : {false, true}) {
    const DelayOptions delays = random ? DelayOptions{0, true, 1, 4, 1} : DelayOptions{};
    LoweredNetlist lowered;
    std::ostringstream messages;
    if (!lowerNetlist(imported, delays, path, lowered, messages)) {
      std::cerr << messages.str();
      return 2;
    }
    std::ostringstream description;
    std::ostringstream cells;
    writeDescription(lowered, description);
    writeCellMap(lowered.cells, "cell_timing_benchmark", cells);
    const std::string circuitText = description.str();
    const std::string cellText = cells.str();
    Netlist netlist;
    const double circuit = best([&] {
      netlist = Netlist();
      parseCircuit(circuitText, "b.txt", netlist, messages);
    });
    CellMap map;
    const double cellMap = best([&] {
      parseCellMap(cellText, "b.cells", map, messages);
      checkCellMap(map, netlist, "b.cells", messages);
    });
    size_t models = 0;
    const double timing = best([&] {
      CellTimingLibrary library;
      for (const StorageCell& cell : map.cells) library.timing(cell, netlist);
      models = library.modelCount();
    });
    if (!messages.str().empty()) {
      std::cerr << messages.str();
      return 1;
    }
    std::printf("%-22s %8.1fms %8.1fms %10.1fms %8zu %8zu\n",
                random ? "random 1 to 4" : "every delay 1", circuit * 1e3, cellMap * 1e3,
                timing * 1e3, map.cells.size(), models);
    std::printf("%-22s %10s %9.2fx %11.2fx\n", "  against the circuit", "", cellMap / circuit,
                timing / circuit);
  }
  return 0;
}
