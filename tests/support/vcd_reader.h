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

struct VcdFile {
  std::string timescale;
  std::vector<VcdSignal> signals;                        // in the order declared
  std::map<std::string, std::vector<VcdChange>> changes;  // by identifier code
  int64_t lastTime = 0;                                  // the last time stamp

  // The value of a variable at the end of time `time`: its last change at
  // or before it, 'x' before the first.
  char valueAt(const std::string& code, int64_t time) const;
};

// Parses `text`. Returns false with a message in `error` for a file that is
// not a well-formed dump (unknown sections are skipped; vector values are
// read and ignored).
bool parseVcd(std::string_view text, VcdFile& file, std::string& error);

#endif  // GATESIM_TESTS_SUPPORT_VCD_READER_H
