#ifndef GATESIM_COURSE_EQUIVALENCE_H
#define GATESIM_COURSE_EQUIVALENCE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "course/grading.h"
#include "netlist/netlist.h"

// Is a circuit the same combinational function of its inputs as a
// reference? Each circuit's settled values are evaluated from its gates
// alone, delays left out, 64 input vectors a word, in three-valued logic:
//   - a wire holds, for each vector, 0, 1 or x, as a pair of bits (one,
//     zero), x being neither; the gates take x as the simulator does (a 0
//     decides an AND, a 1 an OR);
//   - the wires are evaluated in an order in which each comes after the
//     wires its gates read; the wires of loops (zero-delay or not) and those
//     after them start at x and are evaluated again and again until nothing
//     changes, the least fixed point: a loop that settles to one value
//     whatever its state gives that value, a latch that holds its state or a
//     ring that oscillates gives x;
//   - an input takes the vector's value (a gate driving it is left out), a
//     wire that nothing drives is x, and a wire driven by several gates is x
//     where they disagree.
// A circuit's output is compared with the reference's output of the same
// name, x included: x against 0 is a difference.

// The settled values of one netlist for kWords words of input vectors.
class SettledFunction {
 public:
  static constexpr size_t kWords = 32;  // 2,048 vectors an evaluation

  // `inputs` are the names the vectors drive, in the order of evaluate()'s
  // words; `outputs` the names read back. A name the netlist lacks is left
  // out (an input) or absent (an output: has() is false).
  SettledFunction(const Netlist& netlist, std::span<const std::string> inputs,
                  std::span<const std::string> outputs);

  // `words[k * kWords + w]`: word w of input k, a bit a vector (1 high).
  void evaluate(std::span<const uint64_t> words);
  bool has(size_t output) const { return outputSlots_[output] >= 0; }
  // Output `output`'s words after evaluate(): high where `one`, low where
  // `zero`, x where neither. REQUIRES: has(output).
  const uint64_t* one(size_t output) const { return &one_[slotWords(outputSlots_[output])]; }
  const uint64_t* zero(size_t output) const { return &zero_[slotWords(outputSlots_[output])]; }
  // The longest path of delays through the gates that no loop reaches, from
  // the inputs to an output: by then the settled values are there.
  int64_t settleTime() const { return settleTime_; }
  // Whether no wire can be x: then evaluate() fills the high rail only, and
  // fillZero() makes an output's low rail.
  bool binary() const { return binary_; }
  void fillZero(size_t output);

 private:
  enum class OpKind : uint8_t { Gate, Copy, Agree };
  struct Op {
    OpKind kind;
    uint8_t type;  // the gate's type
    int32_t a;     // slots
    int32_t b;
    int32_t out;
  };
  static size_t slotWords(int32_t slot) { return static_cast<size_t>(slot) * kWords; }
  template <bool kBinary>
  void run(const Op& op);

  std::vector<Op> ordered_;   // in an order that reads only slots written before
  std::vector<Op> looped_;    // loops and what follows them, to a fixed point
  std::vector<int32_t> loopedSlots_;  // the slots looped_ writes
  std::vector<int32_t> inputSlots_;   // per input name; -1 for none
  std::vector<int32_t> outputSlots_;  // per output name; -1 for none
  std::vector<int32_t> xSlots_;       // wires that nothing drives
  std::vector<uint64_t> one_;
  std::vector<uint64_t> zero_;
  int64_t settleTime_ = 0;
  bool binary_ = false;
};

struct EquivalenceSettings {
  int64_t vectors = 1 << 20;  // random vectors when there are too many inputs
  uint64_t seed = 1;
  int exhaustiveInputs = 24;  // every vector up to this many inputs
};

// The reference: its netlist and names, read once for every circuit.
struct EquivalenceReference {
  std::string fileName;
  Netlist netlist;
  std::vector<std::string> inputs;   // in trace order; the first is the most significant bit
  std::vector<std::string> outputs;  // in trace order
  // The reference's outputs for every evaluation, when cacheReference made
  // them: for evaluation e and output o, kWords words of the high rail, then
  // kWords of the low one, at (e * outputs + o) * 2 * kWords.
  std::vector<uint64_t> cache;
};

// Evaluates the reference's outputs once for every circuit (the checks of
// many circuits then share them), unless they would take more than
// `maxBytes`.
void cacheReference(EquivalenceReference& reference, const EquivalenceSettings& settings,
                    size_t maxBytes = size_t{256} << 20);

// Reads the reference circuit file; false, with the reader's message in
// `error`, when it cannot be read or has no named output.
bool readEquivalenceReference(const std::string& fileName, EquivalenceReference& reference,
                              std::string& error);

// Compares `netlist` (the circuit `circuitName`) with the reference: a
// column per output, passed when it never differs; a problem line per
// output that differs, with how often and the first vector; a note on
// what was covered ("not a proof" for random vectors). For a difference,
// the result's counterexample is the first differing vector as a stimulus
// file, and its counterexampleTable a table of the reference's outputs for
// it at a time when the circuits have settled.
CircuitResult compareFunction(const EquivalenceReference& reference, const Netlist& netlist,
                              std::string_view circuitName, const EquivalenceSettings& settings);

#endif  // GATESIM_COURSE_EQUIVALENCE_H
