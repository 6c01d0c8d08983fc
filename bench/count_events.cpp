// Simulates a test case as gatesim does (mode 0) and prints how many events
// it handled and created, how many gates it has, the most work one time
// unit took against the bound on it, the most events waiting at the start of
// a time unit against the bound on those, and the seconds the simulation
// took; then whether settled evaluation takes the case (or why not) and
// its seconds:
//   count_events BASE [UNTIL]
// UNTIL is the last time unit simulated (default 60).

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "engine/settled.h"
#include "engine/simulator.h"
#include "engine/work_bound.h"
#include "cli/case_files.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: count_events BASE [UNTIL]\n";
    return 2;
  }
  const std::string base = argv[1];
  SimulationSettings settings;
  if (argc == 3) settings.endTime = std::atoi(argv[2]);
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  Simulator simulator(netlist, settings);
  simulator.schedule(stimulus);
  History history(netlist.indexCount());
  history.recordOnly([](int32_t) { return false; });
  std::ostringstream ignored;
  const auto start = std::chrono::steady_clock::now();
  const bool complete = simulator.run(history, ignored, std::cerr);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const WorkBound bound(static_cast<int64_t>(netlist.gates().size()),
                        static_cast<int64_t>(stimulus.size()));
  std::cout << "gates " << netlist.gates().size() << " handled " << simulator.handledEvents()
            << " created " << simulator.nextSequence() << " unit-work " << simulator.stats().maxUnitWork
            << " bound " << bound.work() << " most-waiting " << simulator.stats().maxPending
            << " waiting-bound " << bound.pending() << " seconds " << seconds.count()
            << (complete ? "" : " stopped") << "\n";
  SettledRun settled;
  const auto settledStart = std::chrono::steady_clock::now();
  const bool taken = settled.evaluate(netlist, stimulus, settings.endTime);
  const std::chrono::duration<double> settledSeconds = std::chrono::steady_clock::now() - settledStart;
  std::cout << "settled " << (taken ? "yes" : "no") << " refusal "
            << SettledRun::refusalName(settled.refusal()) << " seconds " << settledSeconds.count()
            << "\n";
  return complete ? 0 : 1;
}
