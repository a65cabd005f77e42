#pragma once
// Closes open files on a thread of its own. The last close of a file that was replaced
// at its path (a workbook just swapped for its new version) frees the old file: on ext4
// a truncate of its blocks and a write of its inode, which may wait for the disk. Handed
// here, that work no longer holds up the thread that swaps the next workbook in.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/OpenDescriptor.h"

namespace tessaly::platform {

class ClosingThread {
 public:
  ClosingThread() = default;
  ClosingThread(const ClosingThread&) = delete;
  ClosingThread& operator=(const ClosingThread&) = delete;
  ~ClosingThread() { Finish(); }

  // Lets go of `file` on the closing thread (started with the first one); a file still
  // held elsewhere is closed there, when its last holder lets go.
  void Close(std::shared_ptr<const OpenDescriptor> file);
  // Returns once every file handed over was let go; the thread ends.
  void Finish();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable handed_;
  std::vector<std::shared_ptr<const OpenDescriptor>> queue_;
  bool finishing_ = false;
  std::thread thread_;
};

}  // namespace tessaly::platform
