#include "workbook/xlsx/ChunkWorker.h"

#include <system_error>

namespace tessaly::workbook::xlsx {
namespace {

constexpr std::size_t kQueued = 4;
constexpr std::size_t kInlineBytes = 256u << 10;

}  // namespace

ChunkWorker::ChunkWorker(Consumer consume) : consume_(std::move(consume)) {}

bool ChunkWorker::StartThread() {
  try {
    thread_ = std::thread([this] { Run(); });
    return true;
  } catch (const std::system_error&) {
    return false;  // no thread: Push consumes in place
  }
}

ChunkWorker::~ChunkWorker() { Finish(); }

void ChunkWorker::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
    if (queue_.empty()) return;
    std::string chunk = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    const bool skip = failed_;
    lock.unlock();
    const bool ok = skip || consume_(chunk);
    lock.lock();
    if (!ok) failed_ = true;
    if (spare_.size() < kQueued) spare_.push_back(std::move(chunk));
    changed_.notify_all();
  }
}

bool ChunkWorker::Push(std::string_view chunk) {
  // A small stream is consumed in place: a thread would cost more than it saves. The
  // thread starts once the stream grows past that, after everything before it is consumed,
  // so the order holds.
  if (!thread_.joinable() && !threadTried_) {
    inlineBytes_ += chunk.size();
    if (inlineBytes_ > kInlineBytes) {
      threadTried_ = true;
      StartThread();
    }
  }
  if (!thread_.joinable()) {
    if (!failed_ && !closing_ && !consume_(chunk)) failed_ = true;
    return !failed_ && !closing_;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueued || failed_; });
  if (failed_ || closing_) return false;
  std::string copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  copy.assign(chunk);
  lock.lock();
  queue_.push_back(std::move(copy));
  changed_.notify_all();
  return true;
}

bool ChunkWorker::Finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  closing_ = true;
  return !failed_;
}

}  // namespace tessaly::workbook::xlsx
