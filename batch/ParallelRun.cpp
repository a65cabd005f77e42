#include "batch/ParallelRun.h"

namespace tessaly::batch {

PoolLimits RunLimits(std::size_t jobs) {
  if (jobs <= 1) return {0, 1};
  const std::size_t workers = jobs + kSyncsBeyondJobs;
  // Room for a worker's next item while the caller still finishes earlier ones.
  return {workers, 2 * workers};
}

}  // namespace tessaly::batch
