#include "cli/timing_run.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "reports/wave_data.h"

void parseTimingOption(const ParsedOption& option, TimingCheckSettings& settings) {
  if (option.longName == "timing-errors") settings.errors = true;
  if (option.longName == "no-timing-checks") settings.enabled = false;
}

std::string insertTimingHelp(std::string_view help, size_t column) {
  const auto line = [&](std::string_view option, std::string_view text) {
    std::string out = "      ";
    out += option;
    if (out.size() + 1 >= column) {
      out += '\n';
      out.append(column, ' ');
    }
    out.append(column > out.size() ? column - out.size() : 0, ' ');
    out += text;
    return out;
  };
  const std::string lines = line("--timing-errors", "exit with status 1 after a timing violation") +
                            "\n" + line("--no-timing-checks", "make no timing checks") + "\n";
  std::string text(help);
  constexpr std::string_view kMark = "TIMING_CHECKS\n";
  if (const size_t at = text.find(kMark); at != std::string::npos) text.replace(at, kMark.size(), lines);
  return text;
}

RunTimingChecks::RunTimingChecks(const Netlist& netlist, const CellMap& map,
                                 const TimingCheckSettings& settings, int32_t mode)
    : netlist_(netlist), map_(map), settings_(settings), library_(mode) {}

bool RunTimingChecks::makeChecker() {
  if (!settings_.enabled || map_.cells.empty()) return false;
  if (!checker_) checker_.emplace(netlist_, map_.cells, library_, nullptr);
  return true;
}

bool RunTimingChecks::finish(int32_t end, std::string_view circuitFile, std::ostream& err) {
  if (!checker_) return false;
  checker_->finish(end);
  writeTimingViolations(err, circuitFile, *checker_, netlist_);
  return settings_.errors && checker_->count() > 0;
}

void RunTimingChecks::addMarks(WaveOptions& options) const {
  if (!checker_) return;
  options.timingChecked = true;
  options.timingCount = checker_->count();
  for (const TimingViolation& v : checker_->violations()) {
    const StorageCell& cell = checker_->cells()[v.cell];
    WaveTimingMark mark;
    mark.kind = violationKindName(v.kind);
    mark.cell = cell.name;
    mark.text = describeViolation(*checker_, netlist_, v);
    mark.clock = cell.clock;
    mark.q = cell.q;
    mark.from = std::min(v.time, v.edge);
    mark.to = std::max(v.time, v.edge);
    options.timing.push_back(std::move(mark));
  }
}
