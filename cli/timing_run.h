#ifndef GATESIM_CLI_TIMING_RUN_H
#define GATESIM_CLI_TIMING_RUN_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/command_line.h"
#include "engine/simulator.h"
#include "netlist/netlist.h"
#include "reading/cell_map_reader.h"
#include "timing/cell_timing.h"
#include "timing/timing_checks.h"

// The timing checks of a companion's run (timing/timing_checks.h), made
// whenever the circuit has a cell map: the options that govern them and the
// lines of their help.
//
//   --timing-errors      a timing violation makes the exit status 1
//   --no-timing-checks   no timing checks

struct WaveOptions;

constexpr OptionRule kTimingErrorsRule = {0, "timing-errors", 0};
constexpr OptionRule kNoTimingChecksRule = {0, "no-timing-checks", 0};

struct TimingCheckSettings {
  bool enabled = true;
  bool errors = false;
};

// Reads --timing-errors and --no-timing-checks into `settings`; leaves it
// alone for any other option.
void parseTimingOption(const ParsedOption& option, TimingCheckSettings& settings);

// `help` with its line "TIMING_CHECKS" replaced by the lines of the two
// options, their descriptions starting at `column`.
std::string insertTimingHelp(std::string_view help, size_t column);

// The checks of one run: none when the cell map has no cells or the checks
// are off, and then the run's listener is its own.
class RunTimingChecks {
 public:
  // `mode` is the run's. REQUIRES: `netlist` and `map` outlive this.
  RunTimingChecks(const Netlist& netlist, const CellMap& map, const TimingCheckSettings& settings,
                  int32_t mode);

  // What the simulator is to be given: the checker in front of `next`, or
  // `next` when nothing is checked. Call once.
  template <class Next>
  ChangeListener& listener(Next& next) {
    if (!makeChecker()) return next;
    tee_ = std::make_unique<CheckedListener<Next>>(*checker_, next);
    return *tee_;
  }

  // After the run, whose last finished time unit is `end`: the checks due
  // by then, and their lines on `err` (writeTimingViolations, under the
  // name `circuitFile`). True when the exit status is to be 1 for them:
  // a violation under --timing-errors.
  bool finish(int32_t end, std::string_view circuitFile, std::ostream& err);

  // For the waveform page, after finish(): the violations as marks, and
  // that the checks were made.
  void addMarks(WaveOptions& options) const;

  // The checker, once listener() made one; null otherwise.
  const TimingChecker* checker() const { return checker_ ? &*checker_ : nullptr; }

 private:
  // Makes the checker when there is something to check; false otherwise.
  bool makeChecker();

  const Netlist& netlist_;
  const CellMap& map_;
  TimingCheckSettings settings_;
  CellTimingLibrary library_;
  std::optional<TimingChecker> checker_;
  std::unique_ptr<ChangeListener> tee_;
};

#endif  // GATESIM_CLI_TIMING_RUN_H
