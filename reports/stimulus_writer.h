#ifndef GATESIM_REPORTS_STIMULUS_WRITER_H
#define GATESIM_REPORTS_STIMULUS_WRITER_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// What one option of a stimulus generator gives the inputs it names. Times
// are time units from 0; a record later than the run's end is not written.
struct StimulusSource {
  enum class Kind {
    CLOCK,       // the inputs are 0 from time 0 (unless firstEdge is 0), rise at
                 // firstEdge + k * period and fall period / 2 later
    PULSE,       // the inputs are `level` from `from` to `to`, the other value before and after
    SET,         // the inputs take the bits of `value` (or x when undefined) at `from`
    RANDOM,      // a vector every `period` from 0: each input 0 or 1 from SeededRandom(seed)
    EXHAUSTIVE,  // a vector every `period` from 0: every combination once, then held
    COUNT,       // a vector every `period` from 0: 0, 1, 2, ... wrapping around at 2^N
  };
  // An input and its place in the number the inputs make (0 the least
  // significant); a record for each input is written in the order of `inputs`.
  struct Input {
    std::string name;
    int32_t bit = 0;
  };

  Kind kind = Kind::SET;
  std::vector<Input> inputs;
  int64_t period = 1;     // CLOCK (at least 2), RANDOM, EXHAUSTIVE, COUNT (at least 1)
  // RANDOM, EXHAUSTIVE, COUNT: when positive, the vectors after the first
  // (at 0) come at `second`, second + period, ... instead of period, 2 *
  // period, ..., each input `offsets[i]` later (0 when `offsets` is empty).
  int64_t second = 0;
  std::vector<int64_t> offsets;
  int64_t firstEdge = 0;  // CLOCK
  int64_t from = 0;       // PULSE, SET
  int64_t to = 0;         // PULSE; after `from`
  char level = '1';       // PULSE: '0' or '1'
  uint64_t value = 0;     // SET
  bool undefined = false; // SET: every input x
  bool gray = false;      // EXHAUSTIVE: in Gray code order instead of counting order
  uint64_t seed = 0;      // RANDOM
};

// The number of vectors an EXHAUSTIVE source of `width` inputs gives: 2^width,
// or more than any run can hold (INT64_MAX) for 63 inputs and more.
int64_t exhaustiveVectors(size_t width);

// Writes a stimulus file: the header "STIMULUS name", then the records
// "INPUT name time value" of every source up to time `until`, sorted by time;
// at one time, the records of `others` (at time 0, each at `othersValue`)
// come first, then those of the sources in their order, each source's in the
// order of its inputs. A vector source writes every input at time 0 and
// afterwards only the inputs whose value it changes. Memory does not grow
// with `until`: the sources are merged as they run.
void writeStimulus(const std::string& name, const std::vector<StimulusSource>& sources,
                   const std::vector<std::string>& others, char othersValue, int64_t until,
                   std::ostream& out);

#endif  // GATESIM_REPORTS_STIMULUS_WRITER_H
