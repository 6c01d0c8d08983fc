#include "cli/stopping.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

namespace stopping {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The waiting thread needs little: a small stack keeps it startable under a
// tight address-space limit.
constexpr size_t kWatcherStack = size_t{256} << 10;

struct Child {
  pid_t pid;
  bool ownGroup;
};

struct Registry {
  std::recursive_mutex lock;
  std::vector<std::string> paths;
  std::vector<Child> children;
  sigset_t watched;
  sigset_t original;  // the mask the program started with
  bool watching = false;
};

// Never destroyed: the watcher may still wait while the program exits.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

[[noreturn]] void stop(int signal) {
  Registry& r = registry();
  // Held until the end: nothing registers or renames any more.
  r.lock.lock();
  for (const Child& child : r.children) kill(child.ownGroup ? -child.pid : child.pid, SIGKILL);
  for (const Child& child : r.children) {
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (const std::string& path : r.paths) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // Ended by the signal itself, as if it had never been caught.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);
}

void* watch(void* started) {
  // Up and waiting before the program goes on: a fork() while this thread
  // is still starting could hand the child a lock that the start holds.
  sem_post(static_cast<sem_t*>(started));
  int signal = 0;
  while (sigwait(&registry().watched, &signal) != 0) {
  }
  stop(signal);
}

}  // namespace

void watchStopSignals() {
  Registry& r = registry();
  if (r.watching) return;
  sigemptyset(&r.watched);
  for (const int signal : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&r.watched, signal);
    }
  }
  if (pthread_sigmask(SIG_BLOCK, &r.watched, &r.original) != 0) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWatcherStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t watcher;
  sem_t started;
  sem_init(&started, 0, 0);
  r.watching = pthread_create(&watcher, &attributes, watch, &started) == 0;
  pthread_attr_destroy(&attributes);
  if (r.watching) {
    while (sem_wait(&started) != 0 && errno == EINTR) {
    }
  }
  sem_destroy(&started);
  // Without the watcher the signals end the program as they always did.
  if (!r.watching) pthread_sigmask(SIG_SETMASK, &r.original, nullptr);
}

void removeOnStop(const std::string& path) {
  Registry& r = registry();
  const std::lock_guard<std::recursive_mutex> held(r.lock);
  r.paths.push_back(path);
}

void forget(const std::string& path) {
  Registry& r = registry();
  const std::lock_guard<std::recursive_mutex> held(r.lock);
  const auto found = std::find(r.paths.rbegin(), r.paths.rend(), path);
  if (found != r.paths.rend()) r.paths.erase(std::next(found).base());
}

void endOnStop(pid_t pid, bool ownGroup) {
  Registry& r = registry();
  const std::lock_guard<std::recursive_mutex> held(r.lock);
  r.children.push_back({pid, ownGroup});
}

void forgetChild(pid_t pid) {
  Registry& r = registry();
  const std::lock_guard<std::recursive_mutex> held(r.lock);
  std::erase_if(r.children, [pid](const Child& child) { return child.pid == pid; });
}

void inChild() {
  Registry& r = registry();
  if (r.watching) pthread_sigmask(SIG_SETMASK, &r.original, nullptr);
}

Hold::Hold() { registry().lock.lock(); }
Hold::~Hold() { registry().lock.unlock(); }

YosysWatch::~YosysWatch() {
  if (holding_) registry().lock.unlock();
}

void YosysWatch::starting() {
  registry().lock.lock();
  holding_ = true;
}

void YosysWatch::started(pid_t pid) {
  if (pid > 0) endOnStop(pid, true);
  if (holding_) registry().lock.unlock();
  holding_ = false;
}

void YosysWatch::ended(pid_t pid) { forgetChild(pid); }

}  // namespace stopping
