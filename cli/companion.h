#ifndef GATESIM_CLI_COMPANION_H
#define GATESIM_CLI_COMPANION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/history.h"

// What the companion programs share beyond the command line.

// The longest run that --until allows.
constexpr int32_t MAX_UNTIL = History::MAX_RECORDED_TIME;

// Reads the value of --until: a time unit from 0 to MAX_UNTIL. False, with
// a message in `error`, for anything else.
bool parseUntil(std::string_view text, int32_t& until, std::string& error);

// Reads the value of -m/--mode: any 32-bit integer, as gatesim's -m takes it
// (0 is the standard mode; every other value runs as mode 1).
bool parseMode(std::string_view text, int32_t& mode, std::string& error);

// The name of a file or folder without the folders in front of it.
std::string fileNameOf(std::string_view path);

// "<program> (gatesim) <version>", the first line of --version.
std::string versionLine(std::string_view program);

struct ParsedOption;
struct ParsedCommandLine;

// For the options of a simulating companion: reads -m/--mode into `mode` or
// --until into `until` and returns true; false, with a message in `error`,
// when the value is bad. Other options are left alone (true).
bool parseRunOption(const ParsedOption& option, int32_t& mode, int32_t& until, std::string& error);

// The one BASE operand of a companion: true with `base` set, or false with
// "missing BASE" or "too many operands" in `error`.
bool singleBase(const ParsedCommandLine& parsed, std::string& base, std::string& error);

// For an option of --help or --version: writes `help`, or the version line,
// to standard output and returns the exit status, 0, or 1 after a message
// when writing failed (a full disk). Nothing for any other option.
std::optional<int> answersHelpOrVersion(const ParsedOption& option, std::string_view program,
                                        std::string_view help);

// The main function of a companion program: runs `run(argc, argv)` with
// unsynchronised standard streams, and with SIGINT, SIGTERM and SIGHUP
// watched (cli/stopping.h), and returns its status; an exhausted
// memory becomes "<program>: out of memory" and the status `failure`.
int companionMain(std::string_view program, int argc, char** argv, int (*run)(int, char**),
                  int failure = 1);

class RunFiles;
// RunFiles::check() for a companion: true when no output of the run is an
// input or another output; else false after "<program>: <message>" on
// standard error, and the program exits with status 2.
bool runFilesApart(std::string_view program, const RunFiles& files);

// Writes "<program>: <error>" to standard error; returns 1.
int failWith(std::string_view program, std::string_view error);

// The local date and time, as a waveform file's $date holds it; the time
// that SOURCE_DATE_EPOCH gives (seconds since 1970, in UTC) when it is set.
std::string currentDate();

#endif  // GATESIM_CLI_COMPANION_H
