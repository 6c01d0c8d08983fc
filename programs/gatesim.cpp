// gatesim: reads a circuit and its stimulus, simulates it up to time 60 and
// prints waveform traces.

#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "programs/arguments.h"
#include "programs/console.h"
#include "programs/circuit.h"

namespace {

constexpr const char* kUsage =
    "\n"
    "\tusage option  (-u):     prints these options\n"
    "\tfile  option  (-fname): where name is the base name of the test files\n"
    "\tmode  options (-mX):    where X is either\n"
    "\t  0 - Standard  simulation where the wire value is set late\n"
    "\t  1 - Incorrect simulation where the wire value is set early\n"
    "\tprint options (-pY):    where Y is either\n"
    "\t  1 - print a list  of all events in the order they are handled\n"
    "\t  2 - print a trace of all wires (including internal wires)\n"
    "\t  \t  NOTE:  print values can be added, e.g., the value 3 prints\n"
    "\t      both the event list and the trace of the internal wires\n"
    "\n";

// Reads, simulates and reports one test case. Returns the exit status.
int run(const RunOptions& options) {
  Circuit circuit(options.mode, options.printFlags);
  std::string baseName = options.baseName;
  if (baseName.empty()) {
    std::cerr << "What is the name of the circuit test file (base name only):  ";
    std::cin >> baseName;
  }

  console::setAttribute(console::BRIGHT_GREEN);
  std::cerr << "\nSimulating " << baseName << ".txt.\n";
  console::setAttribute(console::BRIGHT_RED);
  std::cerr << (options.mode != 0 ? "CAUTION ... using mode 1\n\n" : "\n\n");
  console::setAttribute(console::LIGHT_GREY);

  if (!circuit.readCircuit(baseName) || !circuit.readStimulus(baseName)) {
    std::cerr << "Error reading circuit description file\n";
    return 1;
  }
  const bool complete = circuit.simulate();
  circuit.printTraces();
  if (options.printFlags & PRINT_RAW) circuit.printRawHistory();
  console::restoreAttribute();
  return complete ? 0 : 1;
}

int runProgram(int argc, char** argv) {
  // Reports of big circuits run to many lines: let standard output buffer.
  // Standard error stays unbuffered and flushes standard output before each
  // write, so the order of the two streams is kept.
  std::ios::sync_with_stdio(false);

  RunOptions options;
  console::saveAttribute();
  parseArguments(argc, argv, options, std::cerr);
  console::setAttribute(console::BRIGHT_GREEN);
  std::cerr << "\nTo see available options, re-run this command with \"-u\" on "
               "the command line.\n\n";
  console::setAttribute(console::LIGHT_GREY);

  int status = 0;
  if (options.usageRequested) {
    std::cout << (argc > 0 && argv[0] != nullptr ? argv[0] : "gatesim") << " -[umpf]\n\n"
              << kUsage;
  } else {
    status = run(options);
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "Error:  writing to standard output failed.\n";
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing inside throws on purpose; this only keeps an exhausted memory
  // (a huge input file, a queue that outgrows it) from ending in an abort.
  try {
    return runProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "Error:  out of memory.\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "Error:  " << e.what() << "\n";
  }
  return 1;
}
