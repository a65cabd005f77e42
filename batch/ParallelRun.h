#pragma once
// A run over items in scan order in which the costly part of each item is done by
// workers side by side, and what must happen in scan order on the caller's thread.
//
// Each item goes through three steps:
//   prepare      on a worker: the work that takes the processor (at most `jobs` at once);
//   makeDurable  on the same worker, outside that limit: waiting for the disk, so that
//                syncs of many items are in flight together while others are prepared;
//   finish       on the caller's thread, strictly in scan order, one item at a time.
// The caller takes the finished items in groups: the next item and every finished one
// right behind it. `beginGroup` sees a whole group before its first item is finished,
// so that what the group's items share, such as one sync, is done once for all of them.
// With one job there are no workers: each item is prepared, made durable and finished on
// the caller's thread before the next is begun, exactly as a loop would, each a group of
// its own. When finish says stop, no further item is begun; the items in hand are still
// made durable and finished, in order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "batch/OrderedWorkPool.h"

namespace tessaly::batch {

// Syncs waited for at once beyond the jobs. Measured on ext4 (one small file each): 16
// fsyncs in flight from 16 threads took about a third of the time of 2 in flight, on 2
// cores as on 15; the threads that wait hold a file, not a workbook.
inline constexpr std::size_t kSyncsBeyondJobs = 14;

// How many items are in hand at most for `jobs` (1: one at a time, no workers).
PoolLimits RunLimits(std::size_t jobs);

// The jobs of a run by default: the processors this process may run on.
std::size_t DefaultJobs();

// At most `count` holders at once. A holder that lets go wakes one waiting thread, and
// only when one waits; a waiting thread sleeps rather than spins (libstdc++'s
// std::counting_semaphore yields in a loop and calls the kernel on every release).
class HolderLimit {
 public:
  explicit HolderLimit(std::size_t count) : free_(count < 1 ? 1 : count) {}
  void Acquire();
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
  std::size_t waiting_ = 0;
};

template <typename Prepared>
struct RunSteps {
  std::function<Prepared(std::size_t index, std::size_t worker)> prepare;
  std::function<void(Prepared& item)> makeDurable;
  std::function<void(std::span<Prepared> group)> beginGroup;
  // False stops the run after the items in hand.
  std::function<bool(std::size_t index, Prepared& item)> finish;
};

// Runs the steps over items 0..count-1; false when finish stopped it.
template <typename Prepared>
bool RunInScanOrder(std::size_t count, std::size_t jobs, const RunSteps<Prepared>& steps) {
  // No more jobs than items: one workbook is treated as a loop of one would, without
  // threads (each of which makes every unmapping of a large buffer a flush of other
  // processors' address translations).
  jobs = std::min(jobs, std::max<std::size_t>(count, 1));
  const PoolLimits limits = RunLimits(jobs);
  HolderLimit processors(jobs);
  const auto work = [&](std::size_t index, std::size_t worker) {
    processors.Acquire();
    std::optional<Prepared> item;
    try {
      item.emplace(steps.prepare(index, worker));
    } catch (...) {
      processors.Release();
      throw;
    }
    processors.Release();
    steps.makeDurable(*item);
    return std::move(*item);
  };
  OrderedWorkPool<Prepared> pool(count, limits, work);
  bool goOn = true;
  std::size_t index = 0;
  for (std::vector<Prepared> group = pool.NextGroup(); !group.empty(); group = pool.NextGroup()) {
    steps.beginGroup(group);
    for (Prepared& item : group) {
      if (!steps.finish(index++, item) && goOn) {
        goOn = false;
        pool.Stop();
      }
    }
  }
  return goOn;
}

}  // namespace tessaly::batch
