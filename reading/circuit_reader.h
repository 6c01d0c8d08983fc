#ifndef GATESIM_READING_CIRCUIT_READER_H
#define GATESIM_READING_CIRCUIT_READER_H

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"

// One statement as the reader took it, for tools that point at lines.
struct CircuitStatement {
  enum class Kind { Circuit, Input, Output, Gate, Unknown };
  Kind kind;
  int64_t line;           // the line of its keyword
  std::string_view text;  // the name (CIRCUIT, INPUT, OUTPUT) or the unknown keyword
  int32_t wire = -1;      // INPUT, OUTPUT: the wire number
  size_t gate = 0;        // Gate: the index in the netlist's gates()
};

// Reads the circuit description file `fileName` into `netlist` and finishes
// it. Returns false, after a message on `err`, when the file cannot be read
// ("Error opening file <fileName>") or a statement in it is malformed; an
// unrecognised keyword is reported on `err` and reading goes on with the
// next token.
bool readCircuitFile(const std::string& fileName, Netlist& netlist, std::ostream& err);

// How a big description is read: its gate lines are read ahead on other
// threads (see reading/gate_lines_ahead.h), with the same netlist, the same
// messages and the same first error as on one thread.
struct CircuitReadAhead {
  // The threads, the reader's own among them: 1 reads on one thread; 0
  // takes the processors this process may run on, at most kDefaultThreads.
  int32_t threads = 0;
  // The size of the pieces read ahead; 0 for kPieceBytes, and then only a
  // text of kLeastBytes or more is read ahead. Any other value cuts every
  // text, however small (for tests).
  size_t pieceBytes = 0;

  static constexpr int32_t kDefaultThreads = 4;
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  static constexpr size_t kLeastBytes = 4 * kPieceBytes;
};

// The same for a description already in memory; `fileName` names it in
// messages.
// With `statements`, every statement read is appended to it, in file order;
// its views point into `text` (and nothing is read ahead).
bool parseCircuit(std::string_view text, std::string_view fileName, Netlist& netlist,
                  std::ostream& err, std::vector<CircuitStatement>* statements = nullptr,
                  const CircuitReadAhead& readAhead = {});

#endif  // GATESIM_READING_CIRCUIT_READER_H
