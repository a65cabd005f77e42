#pragma once
// File work a run hands off so that the thread swapping workbooks in does not wait for it:
// the last closes of replaced files and the syncs of folders the run has moved on from.
// The last close of a file that was replaced at its path frees the old file (on ext4 a
// truncate of its blocks, a write of its inode and, on a disk mounted with discard, a
// discard it waits for); a folder's sync waits for the disk. A few threads of their own
// do both side by side.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/OpenDescriptor.h"

namespace tessaly::platform {

class SideWork {
 public:
  // At most `threads` threads, started as work comes in.
  explicit SideWork(std::size_t threads = 4) : limit_(threads == 0 ? 1 : threads) {}
  SideWork(const SideWork&) = delete;
  SideWork& operator=(const SideWork&) = delete;
  ~SideWork() { Finish(); }

  // Lets go of `file` on a side thread; a file still held elsewhere is closed there, when
  // its last holder lets go.
  void Close(std::shared_ptr<const OpenDescriptor> file);
  // Counts the call here, where the caller stands in its sequence of file calls (so an
  // injected failure returns at once, as SyncDirectory's would); the sync itself is done
  // on a side thread, and Finish waits for it.
  int SyncDirectory(const std::string& path);
  // Returns once everything handed over is done; the threads end.
  void Finish();

 private:
  void Hand(std::function<void()> work);
  void Loop();

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tessaly::platform
