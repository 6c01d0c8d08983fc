#ifndef GATESIM_TESTS_SUPPORT_VCD_READER_H
#define GATESIM_TESTS_SUPPORT_VCD_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small reader of Value Change Dump files, enough to compare the files
// of two simulators: the scalar variables, each with its changes in order.
struct VcdChange {
  int64_t time;
  char value;  // '0', '1', 'x' or 'z'
};

struct VcdSignal {
  std::string scope;  // the enclosing scopes, joined by '.'
  std::string name;   // the reference, without a bit select
  std::string code;   // the identifier code
};

// A vector variable ("$var wire N code name [N-1:0] $end", also of one bit
// when it has a range) and its values,
// each a string of N characters from the most significant bit down, with
// the leading bits a shortened value leaves out filled in as the standard
// says (x and z extend as themselves, 0 and 1 with 0).
struct VcdVectorChange {
  int64_t time;
  std::string value;
};

struct VcdVector {
  std::string scope;
  std::string name;   // the reference
  std::string range;  // the bit select written after it, such as "[3:0]"; empty for none
  std::string code;
  size_t width = 0;
};

struct VcdFile {
  std::string timescale;
  std::vector<VcdSignal> signals;                        // in the order declared
  std::map<std::string, std::vector<VcdChange>> changes;  // by identifier code
  std::vector<VcdVector> vectors;                        // in the order declared
  std::map<std::string, std::vector<VcdVectorChange>> vectorChanges;  // by identifier code
  int64_t lastTime = 0;                                  // the last time stamp

  // The value of a variable at the end of time `time`: its last change at
  // or before it, 'x' before the first.
  char valueAt(const std::string& code, int64_t time) const;
  // The same for a vector variable of `width` bits: all x before the first.
  std::string vectorAt(const std::string& code, size_t width, int64_t time) const;
};

// Parses `text`. Returns false with a message in `error` for a file that is
// not a well-formed dump (unknown sections are skipped; real values are read
// and ignored, and so are vector values of a code declared as 1 bit wide).
bool parseVcd(std::string_view text, VcdFile& file, std::string& error);

#endif  // GATESIM_TESTS_SUPPORT_VCD_READER_H
