#ifndef GATESIM_NETLIST_PARALLEL_H
#define GATESIM_NETLIST_PARALLEL_H

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

// The processors this process may run on: its affinity mask, else the
// hardware's count; at least 1.
int32_t usableProcessors();

// The address space this process may still take under its limit
// (`ulimit -v`); SIZE_MAX when there is no limit or it cannot be told.
size_t addressSpaceRoom();

// Calls share(0) to share(shares - 1) and returns when all have returned:
// share 0 on the calling thread, the others on threads of their own with
// small stacks (`stackBytes` each). A share whose thread cannot be started
// is run on the calling thread, after share 0, so that every share runs
// once whatever the system allows. When shares throw, the first exception
// caught is thrown again here, after all have returned.
template <class Share>
void runShares(int32_t shares, Share share, size_t stackBytes = size_t{128} << 10) {
  std::exception_ptr thrown;
  std::atomic_flag caught;
  const auto guarded = [&](int32_t index) {
    try {
      share(index);
    } catch (...) {
      if (!caught.test_and_set()) thrown = std::current_exception();
    }
  };
  using Guarded = decltype(guarded);
  struct Started {
    const Guarded* share;
    int32_t index;
    pthread_t thread;
  };
  std::vector<Started> started;
  std::vector<int32_t> alone;
  if (shares > 1) {
    started.reserve(static_cast<size_t>(shares - 1));
    pthread_attr_t attributes;
    const bool ready = pthread_attr_init(&attributes) == 0;
    if (ready) pthread_attr_setstacksize(&attributes, stackBytes);
    for (int32_t i = 1; i < shares; ++i) {
      started.push_back({&guarded, i, {}});
      Started& s = started.back();
      const auto main = [](void* p) -> void* {
        auto* s = static_cast<Started*>(p);
        (*s->share)(s->index);
        return nullptr;
      };
      if (!ready || pthread_create(&s.thread, &attributes, main, &s) != 0) {
        started.pop_back();
        alone.push_back(i);
      }
    }
    if (ready) pthread_attr_destroy(&attributes);
  }
  guarded(0);
  for (const int32_t i : alone) guarded(i);
  for (Started& s : started) pthread_join(s.thread, nullptr);
  if (thrown) std::rethrow_exception(thrown);
}

#endif  // GATESIM_NETLIST_PARALLEL_H
