#ifndef GATESIM_CLI_RUN_LIMITS_H
#define GATESIM_CLI_RUN_LIMITS_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "engine/simulator.h"
#include "cli/command_line.h"
#include "cli/threads.h"

// Bounds on a whole run and its progress line, for the companion programs
// that simulate. A program takes them in a few lines: the option rules in
// its table, parseRunLimit() in its option loop, insertRunLimitsHelp() on
// its help text, and a RunMonitor as the observer of its simulation (with
// watchOutput() for a writer's output).
//
//   --max-events N   stop before the first time unit that starts after more
//                    than N events were handled
//   --max-size BYTES stop before the first time unit that starts after more
//                    than BYTES of output were written (writers only)
//
// Both are checked as each time unit starts, so a run can pass a bound by
// what one time unit does, which the engine's bound on a time unit keeps in
// proportion to the circuit.
struct RunLimits {
  // About an hour of simulation at the speeds the benchmarks measure.
  static constexpr int64_t DEFAULT_MAX_EVENTS = 100'000'000'000;
  // More than any waveform viewer loads.
  static constexpr int64_t DEFAULT_MAX_SIZE = int64_t{16} << 30;

  int64_t maxEvents = DEFAULT_MAX_EVENTS;
  int64_t maxSize = DEFAULT_MAX_SIZE;
  // The threads the run may use for big waves of events (the results are
  // the same with any number): --threads, else what takeThreadSettings()
  // finds in the environment.
  ThreadSettings threads;
  bool threadsGiven = false;  // --threads was given
};

constexpr OptionRule kMaxEventsRule = {0, "max-events", 1};
constexpr OptionRule kMaxSizeRule = {0, "max-size", 1};

// For --max-events, --max-size and --threads: reads the value into
// `limits`; false, with a message in `error`, for a value out of range. True
// for every other option, which it leaves alone.
bool parseRunLimit(const ParsedOption& option, RunLimits& limits, std::string& error);

// Fills in the threads from the environment (see threadsFromEnvironment)
// where --threads did not set them, after the options are read.
void takeThreadSettings(RunLimits& limits, std::string_view program);

// `help` with its line "RUN_LIMITS" replaced by the lines of --max-events,
// --max-size when `maxSize` (its default) is above 0, and --threads, their
// defaults filled in and their descriptions starting at `column`, as the
// help's other options do.
std::string insertRunLimitsHelp(std::string_view help, int64_t maxSize, size_t column);

// Whether a progress line goes to standard error: it is a terminal,
// NO_COLOR is unset or empty and TERM is not "dumb", as for colours.
bool progressWanted();

// A stream buffer, without a buffer of its own, that passes everything on
// to a stream and counts the bytes; a failed write marks that stream bad,
// as writing to it directly would.
class CountingBuffer : public std::streambuf {
 public:
  void setTarget(std::ostream* target) { target_ = target; }
  int64_t count() const { return count_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream* target_ = nullptr;
  int64_t count_ = 0;
};

// Watches a simulation for the limits and draws the progress line: once a
// run has taken half a second and looks to take more than a second in all,
// a line "PROGRAM: time unit T of END, N events/s" on `err`, redrawn a few
// times a second and erased when the run ends. GATESIM_PROGRESS_DELAY=S
// (seconds, from 0 up) replaces the half second, and the second by twice S:
// 0 draws the line at the first look at the clock, which a test can count
// on whatever the load of its machine.
class RunMonitor final : public RunObserver {
 public:
  RunMonitor(std::string_view program, const RunLimits& limits, int32_t endTime,
             bool progress = progressWanted(), std::ostream& err = std::cerr);

  // A stream that writes to `target` and counts for --max-size; the writer
  // writes to it instead.
  std::ostream& watchOutput(std::ostream& target);
  // For a writer that writes once the run is over: `size` tells, as each
  // time unit starts, at least how many bytes of its output the run has
  // made so far, which the message of a stop calls `what` ("the page's
  // waveforms").
  void watchSize(std::function<int64_t()> size, std::string_view what);

  bool unitStarts(int32_t time, int64_t handledEvents) override;
  void writeStop(std::ostream& err) override;
  void ends() override;

  // True when a limit stopped the run.
  bool stopped() const { return stop_ != Stop::NONE; }

 private:
  enum class Stop { NONE, EVENTS, SIZE };
  using Clock = std::chrono::steady_clock;
  void progress(int32_t time, int64_t handledEvents);

  std::string program_;
  RunLimits limits_;
  int32_t endTime_;
  bool progress_;
  std::ostream& err_;
  std::function<int64_t()> size_;  // what --max-size bounds; none when empty
  std::string sizeWhat_;           // its name, for watchSize()
  CountingBuffer counter_;
  std::ostream counted_{&counter_};
  Stop stop_ = Stop::NONE;
  int32_t stopTime_ = 0;
  // The progress line: the clock is read only every so many time units or
  // events, and the line drawn only every so often.
  Clock::time_point start_ = Clock::now();
  Clock::time_point drawn_{};
  double delay_ = 0.5;  // seconds before the line is first drawn
  int64_t unitsToCheck_ = 0;
  int64_t eventsToCheck_ = 0;
  bool shown_ = false;
};

#endif  // GATESIM_CLI_RUN_LIMITS_H
