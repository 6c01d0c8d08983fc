#ifndef GATESIM_CLI_COMMAND_LINE_H
#define GATESIM_CLI_COMMAND_LINE_H

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The ordinary command line of the companion programs: short options
// ("-o FILE", "-oFILE"), long options ("--output FILE", "--output=FILE"),
// "--" to end the options, and operands anywhere else. "-" alone is an
// operand.
struct OptionRule {
  char shortName;        // 0 for none
  std::string_view longName;
  int values;            // how many values follow the option: 0, 1 or more
};

struct ParsedOption {
  std::string_view longName;  // the rule's long name, which identifies it
  std::vector<std::string> values;
};

struct ParsedCommandLine {
  std::vector<ParsedOption> options;  // in command-line order
  std::vector<std::string> operands;
};

// Parses argv[1..argc-1]. Returns false with a one-line `error` (without the
// program's name) for an unknown option or a missing value.
bool parseCommandLine(int argc, const char* const* argv, std::span<const OptionRule> known,
                      ParsedCommandLine& parsed, std::string& error);

// Reads a whole decimal number from `text` into `value`, which must lie in
// [low, high]. False for anything else (signs other than a leading '-',
// trailing characters, out of range).
bool parseNumber(std::string_view text, int64_t low, int64_t high, int64_t& value);

// The usage error of a companion program: "<program>: <error>" and a hint
// to --help on `err`; returns the status 2.
int usageError(std::string_view program, std::string_view error, std::ostream& err);

#endif  // GATESIM_CLI_COMMAND_LINE_H
