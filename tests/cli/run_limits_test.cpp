#include "cli/run_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/history.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

TEST(RunLimits, OptionValues) {
  struct Case {
    std::string_view option;
    std::string value;
    bool ok;
    int64_t maxEvents;
    int64_t maxSize;
  };
  const RunLimits defaults;
  const Case cases[] = {
      {"max-events", "0", true, 0, defaults.maxSize},
      {"max-events", "9223372036854775807", true, INT64_MAX, defaults.maxSize},
      {"max-size", "4096", true, defaults.maxEvents, 4096},
      {"max-events", "-1", false, defaults.maxEvents, defaults.maxSize},
      {"max-size", "1k", false, defaults.maxEvents, defaults.maxSize},
      {"max-events", "9223372036854775808", false, defaults.maxEvents, defaults.maxSize},
      {"until", "abc", true, defaults.maxEvents, defaults.maxSize},  // not ours: left alone
  };
  for (const Case& c : cases) {
    RunLimits limits;
    std::string error;
    EXPECT_EQ(parseRunLimit({c.option, {c.value}}, limits, error), c.ok) << c.option << " " << c.value;
    EXPECT_EQ(limits.maxEvents, c.maxEvents) << c.value;
    EXPECT_EQ(limits.maxSize, c.maxSize) << c.value;
    if (!c.ok) {
      EXPECT_EQ(error, "--" + std::string(c.option) + " needs a whole number from 0 up, not '" + c.value + "'");
    }
  }
}

// The option lines take the help's column and stay within 80 columns; the
// long option name that does not leave room for its text gets a line alone.
TEST(RunLimits, HelpLinesFitTheHelp) {
  const std::string help = insertRunLimitsHelp("  -x        other\nRUN_LIMITS\nend\n", RunLimits::DEFAULT_MAX_SIZE, 22);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_EQ(help,
            "  -x        other\n"
            "      --max-events N  stop once more than N events were handled (default\n"
            "                      100000000000, about an hour's run)\n"
            "      --max-size BYTES\n"
            "                      stop once more than BYTES were written (default\n"
            "                      17179869184, 16 GiB)\n"
            "      --threads N     handle big waves of events on N threads, with the same\n"
            "                      results (default: GATESIM_THREADS, or the processors, at\n"
            "                      most 8)\n"
            "end\n");
  EXPECT_EQ(insertRunLimitsHelp("RUN_LIMITS\n", 0, 24).find("--max-size"), std::string::npos);
  EXPECT_NE(insertRunLimitsHelp("RUN_LIMITS\n", int64_t{256} << 20, 22).find("(default\n"
                                "                      268435456, 256 MiB)"),
            std::string::npos);
}

// --threads takes 1 to 256; the environment fills in what it leaves, and a
// value there that is not such a number is left aside with a warning.
TEST(RunLimits, ThreadsFromTheOptionOrTheEnvironment) {
  for (const char* bad : {"0", "257", "x", "-1", ""}) {
    RunLimits limits;
    std::string error;
    EXPECT_FALSE(parseRunLimit({"threads", {bad}}, limits, error)) << bad;
    EXPECT_NE(error.find("--threads needs a number from 1 to 256"), std::string::npos) << error;
  }
  RunLimits limits;
  std::string error;
  ASSERT_TRUE(parseRunLimit({"threads", {"3"}}, limits, error));
  setenv("GATESIM_THREADS", "5", 1);
  setenv("GATESIM_WAVES_FROM", "7", 1);
  takeThreadSettings(limits, "prog");
  EXPECT_EQ(limits.threads.threads, 3);
  EXPECT_EQ(limits.threads.waveFrom, 7);

  RunLimits fromEnvironment;
  takeThreadSettings(fromEnvironment, "prog");
  EXPECT_EQ(fromEnvironment.threads.threads, 5);

  setenv("GATESIM_THREADS", "many", 1);
  std::ostringstream err;
  EXPECT_GE(threadsFromEnvironment("prog", err).threads, 1);
  EXPECT_EQ(err.str(),
            "prog: warning: GATESIM_THREADS='many' is not a number from 1 to 256; it is left aside\n");
  unsetenv("GATESIM_THREADS");
  unsetenv("GATESIM_WAVES_FROM");
}

// A ring oscillator with delays changes a wire at every time unit; a bound
// of N events stops it before the first time unit that starts after more
// than N, and everything before that time unit is recorded.
TEST(RunLimits, MaxEventsStopsBeforeATimeUnit) {
  Netlist netlist;
  Stimulus stimulus;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit("INPUT en 1 OUTPUT q 4 NAND 1 1 4 2 NOT 1 2 3 NOT 1 3 4", "c.txt",
                           netlist, messages));
  ASSERT_TRUE(parseStimulus("H h INPUT en 0 0 INPUT en 3 1", "c_v.txt", netlist, stimulus, messages));
  RunLimits limits;
  limits.maxEvents = 10;
  RunMonitor monitor("prog", limits, 1000, false);
  Simulator simulator(netlist, {MODE_LATE, 1000, false, &monitor});
  simulator.schedule(stimulus);
  History history(netlist.indexCount());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_FALSE(simulator.run(history, out, err));
  EXPECT_TRUE(monitor.stopped());
  // One event at each of times 0 to 2, then two a time unit (a glitch
  // through x and the new value): 11 by the end of time unit 6.
  EXPECT_EQ(simulator.stopTime(), 7);
  EXPECT_EQ(simulator.handledEvents(), 11);
  EXPECT_EQ(history.transitions(netlist.indexOf(4)).back().time, 6);
  EXPECT_EQ(history.valueAt(netlist.indexOf(4), 6), LOW);
  EXPECT_EQ(err.str(),
            "prog: more than 10 events were handled before time unit 7, the bound that "
            "--max-events sets; the simulation stops there.\n");

  limits.maxEvents = 11;
  RunMonitor roomy("prog", limits, 1000, false);
  EXPECT_TRUE(roomy.unitStarts(7, 11));
  EXPECT_FALSE(roomy.stopped());
}

TEST(RunLimits, MaxSizeCountsWhatPassesThrough) {
  RunLimits limits;
  limits.maxSize = 5;
  RunMonitor monitor("prog", limits, 60, false);
  std::ostringstream file;
  std::ostream& out = monitor.watchOutput(file);
  out << "hello";
  EXPECT_TRUE(monitor.unitStarts(3, 0));
  out.put('!');
  out.flush();
  EXPECT_EQ(file.str(), "hello!");
  EXPECT_FALSE(monitor.unitStarts(4, 0));
  std::ostringstream err;
  monitor.writeStop(err);
  EXPECT_EQ(err.str(),
            "prog: more than 5 bytes were written before time unit 4, the bound that --max-size "
            "sets; the simulation stops there.\n");
}

// A writer that writes after the run tells its size as it grows; the stop
// names what it counted.
TEST(RunLimits, MaxSizeOfWhatTheRunBuilds) {
  RunLimits limits;
  limits.maxSize = 100;
  RunMonitor monitor("prog", limits, 60, false);
  int64_t size = 100;
  monitor.watchSize([&] { return size; }, "the page's waveforms");
  EXPECT_TRUE(monitor.unitStarts(8, 0));
  size = 101;
  EXPECT_FALSE(monitor.unitStarts(9, 0));
  std::ostringstream err;
  monitor.writeStop(err);
  EXPECT_EQ(err.str(),
            "prog: the page's waveforms held more than 100 bytes before time unit 9, the bound "
            "that --max-size sets; the simulation stops there.\n");
}

// A write that fails marks the stream written to as failed, so that its
// owner notices as it would without the count.
TEST(RunLimits, AFailedWriteMarksTheTarget) {
  RunMonitor monitor("prog", RunLimits{}, 60, false);
  std::filebuf closed;
  std::ostream target(&closed);
  std::ostream& out = monitor.watchOutput(target);
  out << "lost";
  EXPECT_TRUE(target.bad());
  EXPECT_FALSE(out.good());
}

// The progress line: none in the first half second, then drawn at the next
// look at the clock (every 1024 time units or 2^18 events) and erased at the
// end. GATESIM_PROGRESS_DELAY=0 draws it at the first look.
TEST(RunLimits, ProgressLineAfterItsDelay) {
  const std::regex line("\rprog: time unit 1 of 1000000, [0-9]+ events/s\x1b\\[K\r\x1b\\[K");
  unsetenv("GATESIM_PROGRESS_DELAY");
  std::ostringstream err;
  {
    RunMonitor monitor("prog", RunLimits{}, 1000000, true, err);
    EXPECT_TRUE(monitor.unitStarts(0, 0));
    EXPECT_EQ(err.str(), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(monitor.unitStarts(1, int64_t{1} << 19));
    monitor.ends();
  }
  EXPECT_TRUE(std::regex_match(err.str(), line)) << err.str();

  setenv("GATESIM_PROGRESS_DELAY", "0", 1);
  std::ostringstream now;
  {
    RunMonitor monitor("prog", RunLimits{}, 1000000, true, now);
    EXPECT_TRUE(monitor.unitStarts(1, 0));
    monitor.ends();
  }
  unsetenv("GATESIM_PROGRESS_DELAY");
  EXPECT_TRUE(std::regex_match(now.str(), line)) << now.str();
}

}  // namespace
