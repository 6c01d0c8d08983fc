#ifndef GATESIM_CLI_STOPPING_H
#define GATESIM_CLI_STOPPING_H

#include <sys/types.h>

#include <string>

#include "reading/yosys.h"

// What a companion leaves behind when SIGINT, SIGTERM or SIGHUP stops it:
// nothing it made. watchStopSignals(), called first in main, blocks the
// three signals in every thread and hands them to a thread of their own.
// On a signal, that thread waits for a Hold in progress to end, kills the
// child processes registered (with their process groups when they have one
// of their own) and waits for them, removes the files and folders
// registered (temporary files, the partial outputs the run created; never a
// file that was there before), and ends the program by the same signal, so
// that its parent sees it stopped by that signal (status 130, 143 or 129 in
// a shell). A signal that was ignored when the program started (under
// nohup, say) stays ignored.
namespace stopping {

void watchStopSignals();

// `path`, a file or a folder with all it holds, is removed if a signal
// stops the program before forget(path).
void removeOnStop(const std::string& path);
void forget(const std::string& path);

// The child process `pid` is killed if a signal stops the program before
// forgetChild(pid): `pid` alone, or with `ownGroup` the process group it
// leads (and every process it started there).
void endOnStop(pid_t pid, bool ownGroup);
void forgetChild(pid_t pid);

// Called first in a child process made by fork(): gives it the signal mask
// that the program started with, so that the signals end it as they would
// have ended the program.
void inChild();

// While a Hold lives, a stop waits: for steps that must not be cut in two,
// such as starting a child and registering it, or renaming files into
// place and forgetting their temporary names.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// Registers the process that runYosys starts, in a Hold from before it
// starts until it is registered.
class YosysWatch final : public ChildWatch {
 public:
  ~YosysWatch() override;
  void starting() override;
  void started(pid_t pid) override;
  void ended(pid_t pid) override;

 private:
  bool holding_ = false;
};

}  // namespace stopping

#endif  // GATESIM_CLI_STOPPING_H
