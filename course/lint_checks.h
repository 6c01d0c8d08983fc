#ifndef GATESIM_COURSE_LINT_CHECKS_H
#define GATESIM_COURSE_LINT_CHECKS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/netlist.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

// The checks of gatesim-lint: mistakes in a circuit description and its
// stimulus that gatesim reads without complaint, or with a message that does
// not say what it did instead. Each check is a unit of its own with a name;
// each finding points at a line.

enum class Severity { Note, Warning, Error };

struct Diagnostic {
  int file = 0;  // 0: the circuit description, 1: the stimulus
  int64_t line = 0;
  Severity severity = Severity::Warning;
  std::string text;
  std::string_view check;  // the check's name
};

// What the checks read: the netlist and the statements it was read from, and
// the stimulus items when there is a stimulus.
struct LintInput {
  const Netlist& netlist;
  std::span<const CircuitStatement> statements;
  bool hasStimulus = false;
  std::span<const StimulusItem> stimulus;
  int32_t until = 60;  // the last time unit of the run
};

struct LintCheck {
  std::string_view name;
  std::string_view summary;  // one line, for --help
  void (*run)(const LintInput& input, std::vector<Diagnostic>& out);
};

// Every check, in the order --help lists them.
std::span<const LintCheck> lintChecks();

// Runs every check and sorts the findings by file, then line (stable: the
// order of the checks within a line).
std::vector<Diagnostic> lint(const LintInput& input);

#endif  // GATESIM_COURSE_LINT_CHECKS_H
