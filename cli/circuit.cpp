#include "cli/circuit.h"

#include <new>

#include "engine/settled.h"
#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/raw_history.h"
#include "reports/trace_report.h"

bool Circuit::parseCircuit(std::string_view text, std::string_view fileName, std::ostream& err) {
  return ::parseCircuit(text, fileName, netlist, err, nullptr, {threads, readPiece});
}

bool Circuit::parseStimulus(std::string_view text, std::string_view fileName, std::ostream& err) {
  return ::parseStimulus(text, fileName, netlist, stimulus, err);
}

bool Circuit::simulate(std::ostream& out, std::ostream& err) {
  const auto freshHistory = [&] {
    history = History(netlist.indexCount());
    // Without internal traces and the raw dump, the report draws only the
    // named wires: keep no history of the others.
    if (!(printFlags & (PRINT_INTERNAL | PRINT_RAW))) {
      const DrawnWires drawn(netlist, printFlags);
      history.recordOnly([&](int32_t wire) { return drawn.contains(wire); });
    }
  };
  // The plain traces need only the end-of-unit values.
  if (settled && mode == MODE_LATE && !(printFlags & (PRINT_EVENTS | PRINT_DETAILED | PRINT_RAW))) {
    try {
      SettledRun run;
      if (run.evaluate(netlist, stimulus, endTime)) {
        freshHistory();
        run.record(history);
        currentTime = run.currentTime();
        nextSequence = -1;
        return true;
      }
    } catch (const std::bad_alloc&) {
      // The loop may need less memory than the bit planes and their bounds.
    }
  }
  Simulator simulator(netlist,
                      {mode, endTime, (printFlags & PRINT_EVENTS) != 0, nullptr, threads, waveFrom});
  simulator.schedule(stimulus);
  freshHistory();
  const bool complete = simulator.run(history, out, err);
  currentTime = simulator.currentTime();
  nextSequence = simulator.nextSequence();
  return complete;
}

void Circuit::printTraces(std::ostream& out) const {
  ::printTraces(netlist, history, printFlags, currentTime, out, endTime);
}

void Circuit::printRawHistory(std::ostream& out) const {
  ::printRawHistory(netlist, history, printFlags, currentTime, out, endTime);
}
