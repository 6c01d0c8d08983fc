// gatesim-lint: reports mistakes in a circuit description and its stimulus
// that gatesim reads without complaint, in the form compilers use.

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/text.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "course/grade_report.h"
#include "course/grading.h"
#include "course/lint_checks.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reading/text_file.h"

namespace {

constexpr std::string_view kProgram = "gatesim-lint";

constexpr const char* kHelp =
    "Usage: gatesim-lint [OPTION]... FILE...\n"
    "  or:  gatesim-lint [OPTION]... BASE\n"
    "Read each circuit FILE and, when it exists, the stimulus beside it (FILE\n"
    "without .txt, then _v.txt; or --stimulus) as gatesim reads them, and report\n"
    "what in them is likely a mistake, one finding a line, sorted by file and line:\n"
    "    FILE:LINE: warning: TEXT [CHECK]\n"
    "With several files, a last line sums them up. A BASE for which no file of\n"
    "that name exists but BASE.txt does is read as gatesim -fBASE reads it. A\n"
    "file that cannot be read, is no text or is malformed is reported as\n"
    "FILE:LINE: error: with the reader's message. A feedback loop with delays,\n"
    "and the buffers that Yosys leaves and reach no output, are notes.\n"
    "\n"
    "      --until T         the run ends at time unit T, for the check of stimulus\n"
    "                        times (default: the stimulus's last time, at least 60)\n"
    "      --circuit FILE    read the circuit from FILE (one circuit, no operand)\n"
    "      --stimulus FILE   read the stimulus of every circuit from FILE (it must\n"
    "                        exist then)\n"
    "      --werror          report warnings as errors\n"
    "      --format F        text (default) or json: {\"diagnostics\":[{\"file\",\"line\",\n"
    "                        \"severity\",\"check\",\"message\"}],\"errors\",\"warnings\",\n"
    "                        \"notes\"} (with several files also \"circuits\", \"summary\")\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Checks:\n"
    "CHECKS"
    "\n"
    "Exit status: 0 when nothing but notes was found, 1 with warnings, 2 with errors\n"
    "(also warnings under --werror) and for a usage error.\n";

constexpr OptionRule kOptions[] = {
    {0, "until", 1},  {0, "circuit", 1}, {0, "stimulus", 1},
    {0, "werror", 0},   {0, "format", 1}, {'h', "help", 0},  {0, "version", 0},
};

const std::string& helpText() {
  static const std::string text = [] {
    std::string checks;
    for (const LintCheck& check : lintChecks()) {
      std::string line = "  " + std::string(check.name);
      line.append(line.size() < 24 ? 24 - line.size() : 1, ' ');
      checks.append(line).append(check.summary).push_back('\n');
    }
    std::string t = kHelp;
    constexpr std::string_view kMark = "CHECKS";
    t.replace(t.find(kMark), kMark.size(), checks);
    return t;
  }();
  return text;
}

const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "note";
}

// A reader's message "Error:  FILE:LINE: TEXT" as a finding; messages of
// another form ("Error opening file F") point at line 0 of `file`.
Diagnostic readerError(std::string_view message, int file, std::string_view fileName) {
  Diagnostic found;
  found.file = file;
  found.severity = Severity::Error;
  found.check = "read";
  std::string text = firstMessage(message);
  if (text.starts_with("Error opening file")) {
    found.text = "cannot be opened or read";
    return found;
  }
  std::string shownName;
  appendPrintable(shownName, fileName);
  if (std::string_view(text).starts_with(shownName + ":")) {
    std::string_view rest = std::string_view(text).substr(shownName.size() + 1);
    const size_t colon = rest.find(':');
    int64_t line = 0;
    if (colon != std::string_view::npos && parseNumber(rest.substr(0, colon), 0, INT64_MAX / 2, line)) {
      found.line = line;
      rest.remove_prefix(colon + 1);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      found.text = std::string(rest);
      return found;
    }
  }
  found.text = text;
  return found;
}

// One circuit to lint: its file and the stimulus read with it ("" for
// none); a stimulus named by --stimulus must exist.
struct LintCase {
  std::string files[2];
  bool stimulusNamed = false;
};

// The operand as a circuit file: a path is taken as it is; a BASE with no
// such file but a BASE.txt is read as gatesim -fBASE reads it. Without
// --stimulus, the stimulus is FILE_v.txt beside FILE.txt, when it exists.
LintCase caseOf(const std::string& operand, const std::string& stimulusFile) {
  LintCase found;
  struct stat info {};
  std::string circuit = operand;
  if (stat(operand.c_str(), &info) != 0 && stat((operand + ".txt").c_str(), &info) == 0) {
    circuit = operand + ".txt";
  }
  found.files[0] = circuit;
  found.stimulusNamed = !stimulusFile.empty();
  if (found.stimulusNamed) {
    found.files[1] = stimulusFile;
  } else if (circuit.ends_with(".txt")) {
    found.files[1] = circuit.substr(0, circuit.size() - 4) + "_v.txt";
  }
  return found;
}

// The last time of the stimulus's records; -1 for none.
int32_t lastRecordTime(std::span<const StimulusItem> items) {
  int32_t last = -1;
  for (const StimulusItem& item : items) {
    if (item.kind == StimulusItem::Kind::Record) last = std::max(last, item.time);
  }
  return last;
}

// The findings of one circuit and its stimulus. `until` is the end of the
// run, or -1 for the stimulus's own last time (and at least 60).
std::vector<Diagnostic> lintCase(const LintCase& lintCase, int32_t until) {
  std::vector<Diagnostic> found;
  const std::string& circuitFile = lintCase.files[0];
  const std::string& stimulusFile = lintCase.files[1];
  std::string circuitText;
  std::string stimulusText;
  std::ostringstream messages;
  Netlist netlist;
  std::vector<CircuitStatement> statements;
  std::vector<StimulusItem> items;
  if (std::string problem = readSubmission(circuitFile, circuitText); !problem.empty()) {
    Diagnostic diagnostic{0, 0, Severity::Error, std::move(problem), "read"};
    if (diagnostic.text.starts_with("cannot be opened")) diagnostic.text = "cannot be opened or read";
    found.push_back(std::move(diagnostic));
    return found;
  }
  if (!parseCircuit(circuitText, circuitFile, netlist, messages, &statements)) {
    found.push_back(readerError(messages.view(), 0, circuitFile));
    return found;
  }
  bool hasStimulus = false;
  if (!stimulusFile.empty()) {
    std::ostringstream stimulusMessages;
    // A stimulus that is there but cannot be read (a FIFO, a device) is an
    // error, not an absent file.
    struct stat status {};
    const bool present = lintCase.stimulusNamed || lstat(stimulusFile.c_str(), &status) == 0;
    if (present) {
      Stimulus stimulus;
      hasStimulus = readTextFile(stimulusFile, stimulusText, stimulusMessages) &&
                    parseStimulus(stimulusText, stimulusFile, netlist, stimulus, stimulusMessages,
                                  &items);
      if (!hasStimulus) {
        found.push_back(readerError(stimulusMessages.view(), 1, stimulusFile));
        return found;
      }
    }
  }
  if (until < 0) until = std::max(MAX_TIME, lastRecordTime(items));
  const LintInput input{netlist, statements, hasStimulus, items, until};
  return lint(input);
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t until = -1;  // the stimulus's last time
  std::string circuitFile;
  std::string stimulusFile;
  bool werror = false;
  bool json = false;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, helpText())) return *status;
    if (option.longName == "werror") werror = true;
    if (option.values.empty()) continue;
    const std::string& value = option.values.front();
    if (option.longName == "until" && !parseUntil(value, until, error)) {
      return usageError(kProgram, error, std::cerr);
    }
    if (option.longName == "circuit") circuitFile = value;
    if (option.longName == "stimulus") stimulusFile = value;
    if (option.longName == "format") {
      if (value != "text" && value != "json") {
        return usageError(kProgram, "--format needs text or json, not '" + value + "'", std::cerr);
      }
      json = value == "json";
    }
  }
  std::vector<LintCase> cases;
  if (!circuitFile.empty()) {
    if (!parsed.operands.empty()) {
      return usageError(kProgram, "--circuit FILE takes no operand besides it", std::cerr);
    }
    LintCase one;
    one.files[0] = circuitFile;
    one.files[1] = stimulusFile.empty() ? "" : stimulusFile;
    one.stimulusNamed = !stimulusFile.empty();
    cases.push_back(std::move(one));
  }
  for (const std::string& operand : parsed.operands) cases.push_back(caseOf(operand, stimulusFile));
  if (cases.empty()) return usageError(kProgram, "missing FILE", std::cerr);

  int64_t counts[3] = {0, 0, 0};  // notes, warnings, errors
  int64_t byOutcome[3] = {0, 0, 0};  // circuits clean, with warnings, with errors
  std::string out;
  if (json) out = "{\"diagnostics\":[";
  bool first = true;
  for (const LintCase& lintCase : cases) {
    std::vector<Diagnostic> found = ::lintCase(lintCase, until);
    int worst = 0;
    for (Diagnostic& diagnostic : found) {
      if (werror && diagnostic.severity == Severity::Warning) diagnostic.severity = Severity::Error;
      ++counts[static_cast<int>(diagnostic.severity)];
      worst = std::max(worst, static_cast<int>(diagnostic.severity));
    }
    ++byOutcome[worst];
    for (const Diagnostic& diagnostic : found) {
      const std::string& file = lintCase.files[diagnostic.file];
      if (json) {
        out.append(first ? "\n" : ",\n");
        out.append("{\"file\":\"").append(jsonEscaped(displayName(file)));
        out.append("\",\"line\":").append(std::to_string(diagnostic.line));
        out.append(",\"severity\":\"").append(severityName(diagnostic.severity));
        out.append("\",\"check\":\"").append(diagnostic.check);
        out.append("\",\"message\":\"").append(jsonEscaped(displayName(diagnostic.text))).append("\"}");
      } else {
        appendPrintable(out, file);
        if (diagnostic.line > 0) out.append(":").append(std::to_string(diagnostic.line));
        out.append(": ").append(severityName(diagnostic.severity)).append(": ");
        out.append(diagnostic.text).append(" [").append(diagnostic.check).append("]\n");
      }
      first = false;
    }
    if (out.size() > (1 << 16)) {
      std::cout << out;
      out.clear();
    }
  }
  const size_t circuits = cases.size();
  const std::string summary = std::to_string(circuits) + " circuits: " +
                              std::to_string(byOutcome[0]) + " without warnings, " +
                              std::to_string(byOutcome[1]) + " with warnings, " +
                              std::to_string(byOutcome[2]) + " with errors";
  if (json) {
    out.append("\n],\"errors\":").append(std::to_string(counts[2]));
    out.append(",\"warnings\":").append(std::to_string(counts[1]));
    out.append(",\"notes\":").append(std::to_string(counts[0]));
    if (circuits > 1) {
      out.append(",\"circuits\":").append(std::to_string(circuits));
      out.append(",\"summary\":\"").append(summary).append("\"");
    }
    out.append("}\n");
  } else if (circuits > 1) {
    out.append(summary).push_back('\n');
  }
  std::cout << out;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << kProgram << ": writing to standard output failed\n";
    return 2;
  }
  return counts[2] > 0 ? 2 : counts[1] > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run, 2); }
