// The summary of a fault simulation and the list of what it left undetected.

#include "fault/fault_report.h"

#include <cstdio>
#include <map>
#include <ostream>

#include "netlist/text.h"
#include "reports/markup_text.h"

namespace {

std::string percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// New detections by pattern: pattern (from 0) -> count.
std::map<int64_t, uint64_t> newDetections(std::span<const FaultOutcome> outcomes) {
  std::map<int64_t, uint64_t> table;
  for (const FaultOutcome& outcome : outcomes) {
    if (outcome.status == FaultOutcome::DETECTED) ++table[outcome.first];
  }
  return table;
}

}  // namespace

double FaultCounts::coverage() const {
  return faults == 0 ? 100.0 : 100.0 * static_cast<double>(detected) / static_cast<double>(faults);
}

FaultCounts countOutcomes(std::span<const FaultOutcome> outcomes) {
  FaultCounts counts;
  counts.faults = outcomes.size();
  for (const FaultOutcome& outcome : outcomes) {
    if (outcome.status == FaultOutcome::DETECTED) ++counts.detected;
    else if (outcome.status == FaultOutcome::POSSIBLY_DETECTED) ++counts.possiblyDetected;
    else ++counts.undetected;
  }
  return counts;
}

void writeTextReport(const FaultRun& run, std::span<const FaultOutcome> outcomes,
                     std::ostream& out) {
  std::string text;
  if (run.perPattern) {
    text += "pattern      new detected\n";
    uint64_t total = 0;
    for (const auto& [pattern, count] : newDetections(outcomes)) {
      total += count;
      appendRight(text, pattern + 1, 7);
      appendRight(text, static_cast<int64_t>(count), 9);
      appendRight(text, static_cast<int64_t>(total), 9);
      text += '\n';
    }
    text += '\n';
  }
  const FaultCounts counts = countOutcomes(outcomes);
  const auto row = [&](std::string_view label, std::string_view value) {
    text += label;
    text.append(19 - label.size(), ' ');
    text += value;
    text += '\n';
  };
  row("circuit", printableString(run.circuit) + " (" + printableString(run.file) + ")");
  row("patterns applied", std::to_string(run.patternCount) + " (" + printableString(run.patterns) + ")");
  row("faults", std::to_string(counts.faults) + " (" + printableString(run.faults) + ")");
  row("detected", std::to_string(counts.detected));
  row("possibly detected", std::to_string(counts.possiblyDetected));
  row("undetected", std::to_string(counts.undetected));
  row("coverage", percent(counts.coverage()) + "%");
  if (run.showTime) row("time", seconds(run.seconds) + " s");
  out << text;
}

void writeJsonReport(const FaultRun& run, const FaultSites& sites, std::span<const Fault> faults,
                     std::span<const FaultOutcome> outcomes, std::ostream& out) {
  const FaultCounts counts = countOutcomes(outcomes);
  std::string text = "{\n  \"circuit\": ";
  appendJsonString(text, run.circuit);
  text += ",\n  \"file\": ";
  appendJsonString(text, run.file);
  text += ",\n  \"patterns\": ";
  appendJsonString(text, run.patterns);
  text += ",\n  \"patterns_applied\": " + std::to_string(run.patternCount);
  text += ",\n  \"fault_list\": ";
  appendJsonString(text, run.faults);
  text += ",\n  \"faults\": " + std::to_string(counts.faults);
  text += ",\n  \"detected\": " + std::to_string(counts.detected);
  text += ",\n  \"possibly_detected\": " + std::to_string(counts.possiblyDetected);
  text += ",\n  \"undetected\": " + std::to_string(counts.undetected);
  text += ",\n  \"coverage\": " + percent(counts.coverage());
  if (run.showTime) text += ",\n  \"seconds\": " + seconds(run.seconds);
  if (run.perPattern) {
    text += ",\n  \"new_detections\": [";
    bool first = true;
    for (const auto& [pattern, count] : newDetections(outcomes)) {
      text += first ? "\n    " : ",\n    ";
      first = false;
      text += "{\"pattern\": " + std::to_string(pattern + 1) + ", \"new\": " + std::to_string(count) + "}";
    }
    text += first ? "]" : "\n  ]";
  }
  for (const auto status : {FaultOutcome::UNDETECTED, FaultOutcome::POSSIBLY_DETECTED}) {
    text += status == FaultOutcome::UNDETECTED ? ",\n  \"undetected_faults\": ["
                                               : ",\n  \"possibly_detected_faults\": [";
    bool first = true;
    for (size_t f = 0; f < faults.size(); ++f) {
      if (outcomes[f].status != status) continue;
      text += first ? "\n    " : ",\n    ";
      first = false;
      appendJsonString(text, sites.faultName(faults[f]));
    }
    text += first ? "]" : "\n  ]";
  }
  text += "\n}\n";
  out << text;
}

void writeUndetected(const FaultSites& sites, std::span<const Fault> faults,
                     std::span<const FaultOutcome> outcomes, std::ostream& out) {
  std::string text;
  for (const auto status : {FaultOutcome::UNDETECTED, FaultOutcome::POSSIBLY_DETECTED}) {
    bool first = true;
    for (size_t f = 0; f < faults.size(); ++f) {
      if (outcomes[f].status != status) continue;
      if (first && status == FaultOutcome::POSSIBLY_DETECTED) text += "# possibly detected\n";
      first = false;
      text += sites.faultName(faults[f]);
      text += '\n';
    }
  }
  out << text;
}
