#include "cli/gatesim_run.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "cli/circuit.h"

namespace {

// A host whose streams all write into one transcript, with the console
// calls and the end of the run marked in it, so that their order shows.
class RecordingHost : public ProgramHost {
 public:
  std::ostream& out() override { return transcript; }
  std::ostream& err() override { return transcript; }
  std::istream& in() override { return input; }
  bool readFile(const std::string& fileName, std::string& text, std::ostream& err) override {
    const auto file = files.find(fileName);
    if (file == files.end()) {
      err << "Error opening file " << fileName << "\n";
      return false;
    }
    text = file->second;
    return true;
  }
  void saveAttribute() override { transcript << "{save}"; }
  void setAttribute(int attribute) override { transcript << "{" << attribute << "}"; }
  void restoreAttribute() override { transcript << "{restore}"; }
  void finished(const Circuit& circuit, const std::string& baseName, bool complete) override {
    transcript << "{finished " << baseName << " at " << circuit.currentTime
               << (complete ? " complete}" : " stopped}");
  }

  std::map<std::string, std::string> files{{"t.txt", "INPUT a 1\nOUTPUT y 2\nNOT 1 1 2\n"},
                                           {"t_v.txt", "S t\nINPUT a 0 1\nINPUT a 3 0\n"}};
  std::ostringstream transcript;
  std::istringstream input{"t"};
};

int run(RecordingHost& host, std::initializer_list<const char*> args, int32_t endTime = 60) {
  std::vector<const char*> argv{"gatesim"};
  argv.insert(argv.end(), args);
  return runGatesim(static_cast<int>(argv.size()), argv.data(), host, endTime);
}

constexpr const char* kHint =
    "{save}{10}\nTo see available options, re-run this command with \"-u\" on the command line.\n\n{7}";

TEST(GatesimRun, ColoursFilesAndReportInTheirOrder) {
  RecordingHost host;
  EXPECT_EQ(run(host, {"-ft"}), 0);
  EXPECT_EQ(host.transcript.str(),
            std::string(kHint) + "{10}\nSimulating t.txt.\n{12}\n\n{7}"
            "\nWire traces:\na: ---__\n\ny: x___-\n\n   0    \n{restore}{finished t at 4 complete}");
}

TEST(GatesimRun, PromptsReadsThroughTheHostAndStopsAtTheFirstMissingFile) {
  RecordingHost host;
  host.files.erase("t_v.txt");
  EXPECT_EQ(run(host, {"-m2"}), 1);
  EXPECT_EQ(host.transcript.str(),
            std::string(kHint) + "What is the name of the circuit test file (base name only):  "
            "{10}\nSimulating t.txt.\n{12}CAUTION ... using mode 1\n\n{7}"
            "Error opening file t_v.txt\nError reading circuit description file\n");
}

TEST(GatesimRun, TheEndTimeReachesTheSimulationAndTheReport) {
  RecordingHost host;
  host.files["t_v.txt"] += "INPUT a 75 1\n";
  EXPECT_EQ(run(host, {"-ft"}, 80), 0);
  const std::string transcript = host.transcript.str();
  EXPECT_NE(transcript.find("a: ---" + std::string(72, '_') + "--\n"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("{finished t at 76 complete}"), std::string::npos);
}

}  // namespace
