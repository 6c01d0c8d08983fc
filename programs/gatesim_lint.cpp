// gatesim-lint: reports mistakes in a circuit description and its stimulus
// that gatesim reads without complaint, in the form compilers use.

#include <sys/stat.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/text.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "course/grade_report.h"
#include "course/lint_checks.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reading/text_file.h"

namespace {

constexpr std::string_view kProgram = "gatesim-lint";

constexpr const char* kHelp =
    "Usage: gatesim-lint [OPTION]... BASE\n"
    "Read the circuit BASE.txt and, when it exists, the stimulus BASE_v.txt as\n"
    "gatesim -fBASE does, and report what in them is likely a mistake, one finding\n"
    "a line, sorted by file and line:\n"
    "    FILE:LINE: warning: TEXT [CHECK]\n"
    "A file that cannot be read or is malformed is reported as FILE:LINE: error:\n"
    "with the reader's message. A feedback loop with delays is a note.\n"
    "\n"
    "      --until T         the run ends at time unit T (default 60), for the check\n"
    "                        of stimulus times\n"
    "      --circuit FILE    read the circuit from FILE instead of BASE.txt\n"
    "      --stimulus FILE   read the stimulus from FILE instead of BASE_v.txt (it\n"
    "                        must exist then); with both options BASE may be left out\n"
    "      --werror          report warnings as errors\n"
    "      --format F        text (default) or json: {\"diagnostics\":[{\"file\",\"line\",\n"
    "                        \"severity\",\"check\",\"message\"}],\"errors\",\"warnings\",\n"
    "                        \"notes\"}\n"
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

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t until = MAX_TIME;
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
  const bool bothFiles = !circuitFile.empty() && !stimulusFile.empty();
  if (parsed.operands.size() > 1) return usageError(kProgram, "too many operands", std::cerr);
  if (parsed.operands.empty() && !bothFiles) return usageError(kProgram, "missing BASE", std::cerr);
  // Without --stimulus, BASE_v.txt is read when it exists.
  const bool stimulusNamed = !stimulusFile.empty();
  if (!parsed.operands.empty()) {
    const std::string& base = parsed.operands.front();
    if (circuitFile.empty()) circuitFile = base + ".txt";
    if (stimulusFile.empty()) stimulusFile = base + "_v.txt";
  }
  const std::string fileNames[2] = {circuitFile, stimulusFile};

  std::vector<Diagnostic> found;
  std::string circuitText;
  std::string stimulusText;
  std::ostringstream messages;
  Netlist netlist;
  std::vector<CircuitStatement> statements;
  std::vector<StimulusItem> items;
  bool read = readTextFile(circuitFile, circuitText, messages) &&
              parseCircuit(circuitText, circuitFile, netlist, messages, &statements);
  if (!read) found.push_back(readerError(messages.view(), 0, circuitFile));
  bool hasStimulus = false;
  if (read) {
    std::ostringstream stimulusMessages;
    // A stimulus that is there but cannot be read (a FIFO, a device) is an
    // error, not an absent file.
    struct stat status {};
    const bool present = stimulusNamed || lstat(stimulusFile.c_str(), &status) == 0;
    if (present) {
      Stimulus stimulus;
      hasStimulus = readTextFile(stimulusFile, stimulusText, stimulusMessages) &&
                    parseStimulus(stimulusText, stimulusFile, netlist, stimulus, stimulusMessages,
                                  &items);
      if (!hasStimulus) found.push_back(readerError(stimulusMessages.view(), 1, stimulusFile));
      read = hasStimulus;
    }
  }
  if (read) {
    const LintInput input{netlist, statements, hasStimulus, items, until};
    std::vector<Diagnostic> more = lint(input);
    found.insert(found.end(), more.begin(), more.end());
  }
  int64_t counts[3] = {0, 0, 0};  // notes, warnings, errors
  for (Diagnostic& diagnostic : found) {
    if (werror && diagnostic.severity == Severity::Warning) diagnostic.severity = Severity::Error;
    ++counts[static_cast<int>(diagnostic.severity)];
  }

  std::string out;
  if (json) out = "{\"diagnostics\":[";
  bool first = true;
  for (const Diagnostic& diagnostic : found) {
    std::string fileName;
    appendPrintable(fileName, fileNames[diagnostic.file]);
    if (json) {
      out.append(first ? "\n" : ",\n");
      out.append("{\"file\":\"").append(jsonEscaped(displayName(fileNames[diagnostic.file])));
      out.append("\",\"line\":").append(std::to_string(diagnostic.line));
      out.append(",\"severity\":\"").append(severityName(diagnostic.severity));
      out.append("\",\"check\":\"").append(diagnostic.check);
      out.append("\",\"message\":\"").append(jsonEscaped(displayName(diagnostic.text))).append("\"}");
    } else {
      out.append(fileName);
      if (diagnostic.line > 0) out.append(":").append(std::to_string(diagnostic.line));
      out.append(": ").append(severityName(diagnostic.severity)).append(": ");
      out.append(diagnostic.text).append(" [").append(diagnostic.check).append("]\n");
    }
    first = false;
  }
  if (json) {
    out.append("\n],\"errors\":").append(std::to_string(counts[2]));
    out.append(",\"warnings\":").append(std::to_string(counts[1]));
    out.append(",\"notes\":").append(std::to_string(counts[0])).append("}\n");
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
