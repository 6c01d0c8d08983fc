#include "netlist/parallel.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int32_t usableProcessors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}
