// gatesim-import: turns an ISCAS .bench or a BLIF netlist into a gatesim
// circuit description, and on request a random stimulus for it.

#include <cstdio>
#include <iostream>
#include <string>

#include "netlist/imported_netlist.h"
#include "netlist/text.h"
#include "programs/command_line.h"
#include "programs/companion.h"
#include "programs/output_file.h"
#include "reading/bench_reader.h"
#include "reading/blif_reader.h"
#include "reading/text_file.h"
#include "reports/description_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-import";

constexpr const char* kHelp =
    "Usage: gatesim-import [OPTION]... FILE\n"
    "Read the combinational netlist FILE, an ISCAS .bench file or a BLIF file as\n"
    "Yosys writes it (the extension tells which), and write it as the gatesim\n"
    "circuit description BASE.txt, where BASE is FILE's name without its folders\n"
    "and extension. A gate of more than two inputs becomes a balanced tree of\n"
    "two-input gates whose root carries the delay; a BLIF cover becomes the gate\n"
    "it is, or a sum of products. Primary inputs and outputs keep their names,\n"
    "the other signals become numbered wires. A BLIF constant that is used\n"
    "becomes an input, which the stimulus sets at time 0.\n"
    "\n"
    "  -o, --output BASE        write BASE.txt and BASE_v.txt ('-': the description\n"
    "                           to standard output)\n"
    "      --delay N            give each gate the delay N (default 1)\n"
    "      --random-delays MIN MAX SEED\n"
    "                           give each gate a delay from MIN to MAX drawn from\n"
    "                           SEED; the same seed gives the same delays\n"
    "      --stimulus random    also write the stimulus BASE_v.txt: every input 0 or\n"
    "                           1 at random at times 0, K, 2K, ... up to T; needs\n"
    "                           --period and --seed\n"
    "      --period K           the time K between two vectors (with --stimulus)\n"
    "      --seed S             the seed S of the vectors (with --stimulus)\n"
    "      --until T            the last time T a vector may have (default 60)\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when the files were written; 1 when a file cannot be read or\n"
    "written; 2 for a usage error or a netlist that cannot be imported.\n";

constexpr OptionRule kOptions[] = {
    {'o', "output", 1}, {0, "delay", 1},   {0, "random-delays", 3}, {0, "stimulus", 1},
    {0, "period", 1},   {0, "seed", 1},    {0, "until", 1},         {'h', "help", 0},
    {0, "version", 0},
};

enum class Format { BENCH, BLIF, UNKNOWN };

Format formatOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return Format::UNKNOWN;
  std::string extension;
  for (char c : fileName.substr(dot + 1)) {
    extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (extension == "bench") return Format::BENCH;
  if (extension == "blif") return Format::BLIF;
  return Format::UNKNOWN;
}

// Reads a number option's value into `value`, within [low, high].
bool numberOption(std::string_view option, std::string_view text, int64_t low, int64_t high,
                  int64_t& value, std::string& error) {
  if (parseNumber(text, low, high, value)) return true;
  error = std::string("--").append(option).append(" needs a whole number from ")
              .append(std::to_string(low)).append(" to ").append(std::to_string(high))
              .append(", not '").append(text).append("'");
  return false;
}

// Tells which constants became inputs and who sets them.
void warnAboutConstants(const LoweredNetlist& lowered, std::string_view fileName,
                        bool stimulus) {
  if (lowered.constants.empty()) return;
  const bool one = lowered.constants.size() == 1;
  std::cerr << fileName << ": warning: the " << (one ? "constant" : "constants");
  for (size_t i = 0; i < lowered.constants.size(); ++i) {
    const ConstantInput& constant = lowered.constants[i];
    std::cerr << (i == 0 ? " " : ", ") << constant.name << " ("
              << (constant.value == LOW ? '0' : constant.value == HIGH ? '1' : 'x') << ")";
  }
  std::cerr << (one ? " becomes an input" : " become inputs")
            << (stimulus ? ", which the stimulus sets at time 0\n"
                         : one ? "; a stimulus must set it at time 0 (--stimulus random does)\n"
                               : "; a stimulus must set them at time 0 (--stimulus random does)\n");
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  DelayOptions delays;
  RandomStimulusOptions vectors;
  std::string output;
  std::string stimulus;
  bool delaySet = false;
  bool periodSet = false;
  bool seedSet = false;
  bool untilSet = false;
  for (const ParsedOption& option : parsed.options) {
    if (answersHelpOrVersion(option, kProgram, kHelp)) return 0;
    const std::string& value = option.values.front();
    int64_t number = 0;
    if (option.longName == "output") {
      output = value;
    } else if (option.longName == "delay") {
      if (!numberOption("delay", value, 0, INT32_MAX, number, error)) {
        return usageError(kProgram, error, std::cerr);
      }
      delays.delay = static_cast<int32_t>(number);
      delaySet = true;
    } else if (option.longName == "random-delays") {
      int64_t low = 0;
      int64_t high = 0;
      int64_t seed = 0;
      if (!numberOption("random-delays", option.values[0], 0, INT32_MAX, low, error) ||
          !numberOption("random-delays", option.values[1], low, INT32_MAX, high, error) ||
          !numberOption("random-delays", option.values[2], 0, INT64_MAX, seed, error)) {
        return usageError(kProgram, error + " (MIN MAX SEED, MIN <= MAX)", std::cerr);
      }
      delays.random = true;
      delays.min = static_cast<int32_t>(low);
      delays.max = static_cast<int32_t>(high);
      delays.seed = static_cast<uint64_t>(seed);
    } else if (option.longName == "stimulus") {
      if (value != "random") {
        return usageError(kProgram, "--stimulus takes random, not '" + value + "'", std::cerr);
      }
      stimulus = value;
    } else if (option.longName == "period") {
      if (!numberOption("period", value, 1, INT32_MAX, number, error)) {
        return usageError(kProgram, error, std::cerr);
      }
      vectors.period = static_cast<int32_t>(number);
      periodSet = true;
    } else if (option.longName == "seed") {
      if (!numberOption("seed", value, 0, INT64_MAX, number, error)) {
        return usageError(kProgram, error, std::cerr);
      }
      vectors.seed = static_cast<uint64_t>(number);
      seedSet = true;
    } else if (option.longName == "until") {
      if (!parseUntil(value, vectors.until, error)) return usageError(kProgram, error, std::cerr);
      untilSet = true;
    }
  }
  if (delaySet && delays.random) {
    return usageError(kProgram, "--delay and --random-delays exclude each other", std::cerr);
  }
  if (stimulus.empty() && (periodSet || seedSet || untilSet)) {
    return usageError(kProgram, "--period, --seed and --until go with --stimulus random",
                      std::cerr);
  }
  if (!stimulus.empty() && (!periodSet || !seedSet)) {
    return usageError(kProgram, "--stimulus random needs --period and --seed", std::cerr);
  }
  if (output == "-" && !stimulus.empty()) {
    return usageError(kProgram, "'-o -' writes the description alone; it cannot go with --stimulus",
                      std::cerr);
  }
  if (parsed.operands.size() != 1) {
    return usageError(kProgram, parsed.operands.empty() ? "missing FILE" : "too many operands",
                      std::cerr);
  }
  const std::string& fileName = parsed.operands.front();
  const Format format = formatOf(fileName);
  if (format == Format::UNKNOWN) {
    return usageError(kProgram,
                      "cannot tell the format of '" + fileName +
                          "': the name must end in .bench (ISCAS) or .blif (BLIF)",
                      std::cerr);
  }
  std::string base = output.empty() ? std::string(nameFromFileName(fileName)) : output;

  std::string text;
  if (!readTextFile(fileName, text, std::cerr)) return 1;
  ImportedNetlist imported;
  const bool parsedOk = format == Format::BENCH
                            ? parseBench(text, fileName, imported, std::cerr)
                            : parseBlif(text, fileName, imported, std::cerr);
  if (!parsedOk) return 2;
  std::string().swap(text);
  LoweredNetlist lowered;
  if (!lowerNetlist(imported, delays, fileName, lowered, std::cerr)) return 2;
  warnAboutConstants(lowered, fileName, !stimulus.empty());

  // Both files are written whole before either takes its name.
  OutputFile description;
  OutputFile vectorsFile;
  const std::string descriptionName = output == "-" ? output : base + ".txt";
  if (!description.open(descriptionName, error) ||
      (!stimulus.empty() && !vectorsFile.open(base + "_v.txt", error))) {
    return failWith(kProgram, error);
  }
  writeDescription(lowered, description.stream());
  if (!stimulus.empty()) writeRandomStimulus(lowered, vectors, vectorsFile.stream());
  description.stream().flush();
  if (!stimulus.empty()) vectorsFile.stream().flush();
  if (!description.stream() || (!stimulus.empty() && !vectorsFile.stream())) {
    std::cerr << kProgram << ": writing '"
              << (description.stream() ? base + "_v.txt" : descriptionName) << "' failed\n";
    return 1;
  }
  if (!description.commit(error)) return failWith(kProgram, error);
  if (!stimulus.empty() && !vectorsFile.commit(error)) {
    std::remove(descriptionName.c_str());
    return failWith(kProgram, error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
