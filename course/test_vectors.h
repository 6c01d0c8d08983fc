#ifndef GATESIM_COURSE_TEST_VECTORS_H
#define GATESIM_COURSE_TEST_VECTORS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "reading/expected_table.h"

// The test vectors that courses already have, read into stimuli and tables
// of expected values: Logisim-evolution's test vector files and the
// combinational subset of Digital's test cases. Which column is an input and
// which an output is the circuit's to say, as in those programs: a column
// that names inputs of the circuit is driven, one that names outputs is
// checked.
//
// Logisim-evolution: '#' starts a comment; the first other line names the
// pins, NAME or NAME[WIDTH] (the bus NAME[WIDTH-1] .. NAME[0] of the
// circuit), and may hold the columns <set>, <seq> and <iter>; each further
// line is a test: binary with exactly WIDTH digits, 0x hex, 0o octal, 0b
// binary, or signed decimal with fewer digits; 'x' digits are don't-care
// bits (4, 3 or 1 of them); '_' is ignored; <DC> is don't care, <float> an
// undefined input or an expected x. A test whose <seq> is 0 or missing runs
// alone from a fresh circuit; the tests of one <set> with <seq> from 1 run
// in <seq> order, from a fresh circuit. <iter> is read and left alone.
//
// Digital: '#' starts a comment; the first other line names the signals
// ('|' between them is skipped); each further line is a test of 0, 1, X
// (don't care; an undefined input), C (a clock pulse: the input is 1 for
// the first half of the test and 0 after, and the outputs are checked at
// its end), numbers (decimal, 0x, 0b) for a bus, (EXPRESSION) and
// bits(K, EXPRESSION); "repeat(N) TEST" and "loop(NAME, N) ... end loop"
// repeat tests with the counter n or NAME going 0 .. N-1. Expressions take
// integers, the counters, + - * / % << >> & | ^ ~ ! and comparisons. The
// tests run in order, from one fresh circuit. Anything else of Digital's
// (let, while, Z, program, memory, random, ...) is refused with a message.
//
// Each test lasts `period` time units: the inputs change at its start, the
// outputs are checked at the end of its last time unit.

enum class VectorFormat { Logisim, Digital };

struct VectorCell {
  enum class Kind { Number, DontCare, Float, Clock };
  Kind kind = Kind::Number;
  uint64_t value = 0;     // two's complement for a negative decimal
  uint64_t dontCare = 0;  // the bits given as x
  int64_t column = 0;     // where it stands in its line, from 1
};

struct VectorColumn {
  std::string name;
  int width = 0;  // 0: a Digital signal, its width the circuit's
  int64_t line = 0;
  int64_t column = 0;
};

struct VectorTest {
  int64_t line = 0;
  int64_t set = 0;
  int64_t seq = 0;
  std::vector<VectorCell> cells;  // a cell per column
};

struct TestVectors {
  std::string fileName;
  VectorFormat format = VectorFormat::Logisim;
  std::vector<VectorColumn> columns;
  std::vector<VectorTest> tests;  // in the order they run
};

// Reads a test vector file; false, with "FILE:LINE:COLUMN: ..." in `error`,
// for a malformed header or test, a value that does not fit its column, or
// what lies outside the subset read. At most 1,000,000 tests.
bool parseTestVectors(std::string_view text, std::string_view fileName, VectorFormat format,
                      TestVectors& vectors, std::string& error);

// One run of a fresh circuit: its stimulus, its table (a column per output
// bit, wire -1 where the circuit lacks it) and its end.
struct VectorRun {
  Stimulus stimulus;
  ExpectedTable table;
  int32_t until = 0;
};

// The runs of `vectors` for `netlist` (the circuit `circuitName`), each
// test `period` time units long; `problems` gets, for each column of a run's
// table, why the circuit lacks it ("" when it does not). A circuit without
// loops needs no fresh start: its tests then run in one. False, with
// `error`, when the run would pass the longest --until.
bool planVectorRuns(const TestVectors& vectors, const Netlist& netlist, std::string_view circuitName,
                    int32_t period, std::vector<VectorRun>& runs,
                    std::vector<std::string>& problems, std::string& error);

// The checks of the output values of the file, for the points of a
// submission that cannot be read: every value of a column that is no clock
// and has a don't care, or that stands after the last column of clocks.
int64_t vectorChecks(const TestVectors& vectors);

#endif  // GATESIM_COURSE_TEST_VECTORS_H
