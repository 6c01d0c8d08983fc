// Simulates a test case as gatesim does (mode 0) and prints how many events
// it handled and created and how many gates it has:
//   count_events BASE

#include <iostream>
#include <sstream>

#include "engine/simulator.h"
#include "programs/case_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: count_events BASE\n";
    return 2;
  }
  const std::string base = argv[1];
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  Simulator simulator(netlist, {});
  simulator.schedule(stimulus);
  History history(netlist.slotCount());
  history.recordOnly([](int32_t) { return false; });
  std::ostringstream ignored;
  const bool complete = simulator.run(history, ignored, std::cerr);
  std::cout << "gates " << netlist.gates().size() << " handled " << simulator.handledEvents()
            << " created " << simulator.nextSequence() << (complete ? "" : " stopped") << "\n";
  return complete ? 0 : 1;
}
