#include "cli/gatesim_run.h"

#include <exception>
#include <istream>
#include <new>
#include <ostream>
#include <string>

#include "cli/arguments.h"
#include "cli/circuit.h"
#include "cli/console.h"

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
int run(const RunOptions& options, ProgramHost& host, int32_t endTime) {
  std::ostream& out = host.out();
  std::ostream& err = host.err();
  Circuit circuit(options.mode, options.printFlags);
  circuit.endTime = endTime;
  circuit.threads = host.threads();
  circuit.waveFrom = host.waveFrom();
  circuit.readPiece = static_cast<size_t>(host.readPiece());
  circuit.settled = host.settled();
  std::string baseName = options.baseName;
  if (baseName.empty()) {
    err << "What is the name of the circuit test file (base name only):  ";
    host.in() >> baseName;
  }

  host.setAttribute(console::BRIGHT_GREEN);
  err << "\nSimulating " << baseName << ".txt.\n";
  host.setAttribute(console::BRIGHT_RED);
  err << (options.mode != 0 ? "CAUTION ... using mode 1\n\n" : "\n\n");
  host.setAttribute(console::LIGHT_GREY);

  std::string text;
  const std::string circuitFile = baseName + ".txt";
  const std::string stimulusFile = baseName + "_v.txt";
  if (!host.readFile(circuitFile, text, err) || !circuit.parseCircuit(text, circuitFile, err) ||
      !host.readFile(stimulusFile, text, err) || !circuit.parseStimulus(text, stimulusFile, err)) {
    err << "Error reading circuit description file\n";
    return 1;
  }
  std::string().swap(text);  // the text of a big circuit is as big as its netlist
  const bool complete = circuit.simulate(out, err);
  circuit.printTraces(out);
  if (options.printFlags & PRINT_RAW) circuit.printRawHistory(out);
  host.restoreAttribute();
  host.finished(circuit, baseName, complete);
  return complete ? 0 : 1;
}

int runProgram(int argc, const char* const* argv, ProgramHost& host, int32_t endTime) {
  std::ostream& out = host.out();
  std::ostream& err = host.err();
  RunOptions options;
  host.saveAttribute();
  parseArguments(argc, argv, options, err);
  host.setAttribute(console::BRIGHT_GREEN);
  err << "\nTo see available options, re-run this command with \"-u\" on "
         "the command line.\n\n";
  host.setAttribute(console::LIGHT_GREY);

  int status = 0;
  if (options.usageRequested) {
    out << (argc > 0 && argv[0] != nullptr ? argv[0] : "gatesim") << " -[umpf]\n\n" << kUsage;
  } else {
    status = run(options, host, endTime);
  }
  out.flush();
  if (!out) {
    err << "Error:  writing to standard output failed.\n";
    return 1;
  }
  return status;
}

}  // namespace

int runGatesim(int argc, const char* const* argv, ProgramHost& host, int32_t endTime) {
  // Nothing inside throws on purpose; this only keeps an exhausted memory
  // (a huge input file, a queue that outgrows it) from ending in an abort.
  try {
    return runProgram(argc, argv, host, endTime);
  } catch (const std::bad_alloc&) {
    host.out().flush();
    host.err() << "Error:  out of memory.\n";
  } catch (const std::exception& e) {
    host.out().flush();
    host.err() << "Error:  " << e.what() << "\n";
  }
  return 1;
}
