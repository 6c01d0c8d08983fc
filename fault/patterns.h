#ifndef GATESIM_FAULT_PATTERNS_H
#define GATESIM_FAULT_PATTERNS_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Test patterns: for each pattern, a value 0, 1 or X of every pattern input,
// and, when a file gives them, the responses the good circuit should give.
// Values are kept 64 patterns to a group: for group g and input i, a word
// of the patterns that set it to 1 and one of those that set it to 0 (an X
// is in neither), bit j for pattern 64g + j.
class PatternSet {
 public:
  // `count` random patterns of `width` inputs, from `seed`: the word of
  // group g and input i is the (g * width + i)th number of splitmix64 from
  // the seed (SeededRandom), the same on every machine.
  static PatternSet random(size_t width, uint64_t seed, uint64_t count);
  // An empty set of `width` inputs and `outputs` responses, to append to.
  // The readers below append to it: its width must be that of their names.
  PatternSet(size_t width, size_t outputs) : width_(width), outputWidth_(outputs) {}

  // Appends a pattern: `values` holds width() bytes '0', '1' or 'x';
  // `responses` is empty or outputs() bytes '0', '1' or 'x' (x: any).
  // `line` is where a file gives it.
  void append(std::string_view values, std::string_view responses, int64_t line);

  uint64_t count() const { return count_; }
  size_t width() const { return width_; }
  size_t outputs() const { return outputWidth_; }
  uint64_t groups() const { return (count_ + 63) / 64; }
  // The words of group g, input i.
  void group(uint64_t g, size_t i, uint64_t& ones, uint64_t& zeros) const;
  // The value of input i in pattern p: 0, 1 or 2 for X.
  uint8_t value(uint64_t p, size_t i) const;
  // True when some pattern has an X.
  bool hasUnknown() const { return unknown_; }
  // The expected response of output o to pattern p: 0, 1, or 2 for none.
  uint8_t response(uint64_t p, size_t o) const;
  bool hasResponses() const { return responses_; }
  // Where the file gives pattern p; 0 for random patterns.
  int64_t line(uint64_t p) const { return lines_.empty() ? 0 : lines_[p]; }

 private:
  PatternSet() = default;
  size_t width_ = 0;
  size_t outputWidth_ = 0;
  uint64_t count_ = 0;
  bool isRandom_ = false;
  uint64_t seed_ = 0;
  bool unknown_ = false;
  bool responses_ = false;
  std::vector<uint64_t> ones_, zeros_;             // group * width + input
  std::vector<uint64_t> expectOnes_, expectZeros_;  // group * outputs + output
  std::vector<int64_t> lines_;
};

// Reads a pattern file for a circuit of `width` pattern inputs and
// `outputs` outputs (their names, for messages, in `inputNames`). One
// pattern a line: "[N:] INPUTS [OUTPUTS]", INPUTS one value a pattern input
// in their order, OUTPUTS the expected responses, each value 0, 1 or x (X).
// Lines starting with '#' and blank lines are skipped; lines starting with
// '*' before the first pattern are a header, and after such a header every
// line before the first numbered one is too. Returns false after a
// "FILE:LINE: error: ..." message on `err` naming the token for a bad
// character, a wrong number of values, more than two fields, or a file
// without patterns.
bool parsePatterns(std::string_view text, std::string_view fileName,
                   std::span<const std::string> inputNames, size_t outputs, PatternSet& patterns,
                   std::ostream& err);

// Reads a gatesim stimulus (two header words, then "INPUT name time value"
// records) as patterns: each time unit from 0 to `until` one pattern, each
// input holding the last value given to it at or before that time (X before
// the first). Records for names that are no pattern input are skipped with
// one warning. Returns false after the reader's message for a malformed
// time.
bool parseStimulusPatterns(std::string_view text, std::string_view fileName,
                           std::span<const std::string> inputNames, int32_t until,
                           PatternSet& patterns, std::ostream& err);

#endif  // GATESIM_FAULT_PATTERNS_H
