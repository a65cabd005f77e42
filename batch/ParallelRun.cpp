#include "batch/ParallelRun.h"

#include <sched.h>

namespace tessaly::batch {

PoolLimits RunLimits(std::size_t jobs) {
  if (jobs <= 1) return {0, 1};
  const std::size_t workers = jobs + kSyncsBeyondJobs;
  // Room for a worker's next item while the caller still finishes earlier ones.
  return {workers, 2 * workers};
}

std::size_t DefaultJobs() {
  // The processors allowed (taskset, cgroups' cpusets), not all the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

void HolderLimit::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (free_ == 0) {
    ++waiting_;
    freed_.wait(lock, [this] { return free_ > 0; });
    --waiting_;
  }
  --free_;
}

void HolderLimit::Release() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
    wake = waiting_ > 0;
  }
  if (wake) freed_.notify_one();
}

}  // namespace tessaly::batch
