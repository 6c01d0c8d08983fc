#ifndef GATESIM_CLI_ARGUMENTS_H
#define GATESIM_CLI_ARGUMENTS_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// The options of one run, as the command line sets them.
struct RunOptions {
  int usageRequested = 0;  // 1 when the usage text was asked for
  int32_t mode = 0;        // MODE_LATE, MODE_EARLY or any other integer
  int32_t printFlags = 0;  // PRINT_* bits; other bits are carried along
  std::string baseName;    // the test files are <baseName>.txt and <baseName>_v.txt
};

// Converts `text` as atoi does (leading white space, optional sign, the
// digits up to the first other character, 0 when there are none), with a
// value beyond the 32-bit range held at the range's end.
int32_t saturatingAtoi(std::string_view text);

// Sets `options` from the arguments argv[1] to argv[argc - 1]. Each argument
// is recognised by its second character alone: "f" base name, "m" mode,
// "p" print flags (each taking the rest of the argument), "u" usage. A later
// option overrides an earlier one; an argument shorter than two characters
// is skipped; any other writes a warning to `err`.
void parseArguments(int argc, const char* const* argv, RunOptions& options, std::ostream& err);

#endif  // GATESIM_CLI_ARGUMENTS_H
