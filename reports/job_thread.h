#ifndef GATESIM_REPORTS_JOB_THREAD_H
#define GATESIM_REPORTS_JOB_THREAD_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// A thread that runs the jobs handed to it one after another, in the order
// handed, while its owner goes on: the owner hands a writer's or a
// counter's work of a chunk of the run on and does not wait for a thread to
// start (on a loaded machine that wait can take longer than the work). At
// most `depth` jobs wait at a time: run() waits for room, which bounds the
// memory that waiting jobs hold. A job that throws stops no other job; the
// first exception is thrown again by wait().
class JobThread {
 public:
  explicit JobThread(size_t depth = 2) : depth_(depth) {}
  // Waits for the jobs handed on, then ends the thread.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void run(std::function<void()> job);
  // Waits until every job handed on is done; throws the first exception a
  // job threw, once.
  void wait();

 private:
  void serve();

  size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;      // a job is running
  bool stopping_ = false;  // no job comes any more
  std::exception_ptr failure_;
  std::thread thread_;  // started with the first job
};

#endif  // GATESIM_REPORTS_JOB_THREAD_H
