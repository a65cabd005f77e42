#include "platform/SideWork.h"

#include <utility>

#include "platform/FaultPoint.h"
#include "platform/FileOps.h"

namespace tessaly::platform {

void SideWork::Close(std::shared_ptr<const OpenDescriptor> file) {
  if (!file) return;
  Hand([file = std::move(file)]() mutable { file.reset(); });
}

int SideWork::SyncDirectory(const std::string& path) {
  if (const int injected = FaultPoint("SyncDirectory", path)) return injected;
  // Its outcome is not reported back: a folder's sync only makes renames already done
  // survive a power cut, and nothing of the run depends on it.
  Hand([path] { SyncDirectoryUncounted(path); });
  return 0;
}

void SideWork::Hand(std::function<void()> work) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (idle_ == 0 && threads_.size() < limit_) {
    try {
      finishing_ = false;
      threads_.emplace_back([this] { Loop(); });
    } catch (...) {
      // No thread to be had: the work is done here, as it would have been.
      if (threads_.empty()) {
        lock.unlock();
        work();
        return;
      }
    }
  }
  queue_.push_back(std::move(work));
  lock.unlock();
  handed_.notify_one();
}

void SideWork::Finish() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty()) return;
    finishing_ = true;
    threads.swap(threads_);
  }
  handed_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void SideWork::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    handed_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // a close held by the work happens here, outside the lock
    lock.lock();
  }
}

}  // namespace tessaly::platform
