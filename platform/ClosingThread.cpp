#include "platform/ClosingThread.h"

#include <utility>

namespace tessaly::platform {

void ClosingThread::Close(std::shared_ptr<const OpenDescriptor> file) {
  if (!file) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      try {
        finishing_ = false;
        thread_ = std::thread([this] { Loop(); });
      } catch (...) {
        // No thread to be had: the file is closed here, as it would have been.
        return;
      }
    }
    queue_.push_back(std::move(file));
  }
  handed_.notify_one();
}

void ClosingThread::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    finishing_ = true;
  }
  handed_.notify_one();
  thread_.join();
  thread_ = std::thread();
}

void ClosingThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::vector<std::shared_ptr<const OpenDescriptor>> batch;
    batch.swap(queue_);
    lock.unlock();
    batch.clear();  // the closes, outside the lock
    lock.lock();
  }
}

}  // namespace tessaly::platform
