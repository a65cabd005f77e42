#pragma once
// Work on items 0..count-1 done by several threads side by side, with the results handed
// to one consumer strictly in index order. At most `window` items are in hand at once
// (being worked on, finished and waiting, or just taken by the consumer and not yet
// released), so memory stays bounded however many items there are and however slow the
// consumer is. An item taken by Next is released by the following call to Next, so with
// a window of 1 the next item is not begun before the consumer is done with this one.
//
// With no worker threads the work is done by Next itself, on the consumer's thread.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly::batch {

struct PoolLimits {
  std::size_t workers = 0;  // threads doing the work; 0: the consumer's own thread
  std::size_t window = 1;   // items in hand at most (at least 1)
};

template <typename Result>
class OrderedWorkPool {
 public:
  // `work(index, worker)` makes the result of one item; `worker` (below the number of
  // workers, 0 without threads) lets the caller keep state per thread.
  using Work = std::function<Result(std::size_t index, std::size_t worker)>;

  OrderedWorkPool(std::size_t count, PoolLimits limits, Work work)
      : count_(count),
        window_(std::max<std::size_t>(limits.window, 1)),
        work_(std::move(work)),
        slots_(window_) {
    const std::size_t workers = std::min(limits.workers, window_);
    threads_.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads_.emplace_back([this, w] { WorkerLoop(w); });
  }

  OrderedWorkPool(const OrderedWorkPool&) = delete;
  OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

  // Items begun are finished (and their results dropped); nothing further is begun.
  ~OrderedWorkPool() {
    Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // The result of the next item in index order, waiting for it when it is not finished;
  // nullopt once every item was delivered, or after Stop once every item begun was.
  // An exception thrown by the work is thrown here, in that item's place.
  std::optional<Result> Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = false;
    room_.notify_all();
    if (nextToDeliver_ >= count_ || (stopped_ && nextToDeliver_ >= nextToBegin_))
      return std::nullopt;
    if (threads_.empty()) return WorkInline(lock);
    Slot& slot = slots_[nextToDeliver_ % window_];
    const auto ready = [&slot] { return slot.result.has_value() || slot.failure != nullptr; };
    // Stopped from another thread before the item was begun: it never will be.
    finished_.wait(lock, [&] { return ready() || (stopped_ && nextToDeliver_ >= nextToBegin_); });
    if (!ready()) return std::nullopt;
    return Deliver(slot);
  }

  // Whether Next would return at once with a finished item (never without threads).
  bool NextReady() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty() || nextToDeliver_ >= count_) return false;
    const Slot& slot = slots_[nextToDeliver_ % window_];
    return slot.result.has_value() || slot.failure != nullptr;
  }

  // Begins no further item; those begun are still finished and delivered by Next.
  // Callable from any thread.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_all();
    finished_.notify_all();
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
  };

  // Items begun and not yet released by the consumer.
  std::size_t InHand() const { return nextToBegin_ - nextToDeliver_ + (holding_ ? 1 : 0); }

  bool MayBegin() const { return !stopped_ && nextToBegin_ < count_ && InHand() < window_; }

  void Run(std::size_t index, std::size_t worker, Slot& slot) {
    try {
      slot.result.emplace(work_(index, worker));
    } catch (...) {
      slot.failure = std::current_exception();
    }
  }

  // Results need only be movable by construction.
  static void MoveInto(Slot& to, Slot& from) {
    if (from.result) to.result.emplace(std::move(*from.result));
    from.result.reset();
    to.failure = std::exchange(from.failure, nullptr);
  }

  std::optional<Result> Deliver(Slot& slot) {
    Slot taken;
    MoveInto(taken, slot);
    ++nextToDeliver_;
    holding_ = true;
    if (taken.failure) std::rethrow_exception(taken.failure);
    return std::move(taken.result);
  }

  std::optional<Result> WorkInline(std::unique_lock<std::mutex>& lock) {
    const std::size_t index = nextToBegin_++;
    lock.unlock();
    Slot slot;
    Run(index, 0, slot);
    lock.lock();
    return Deliver(slot);
  }

  void WorkerLoop(std::size_t worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      room_.wait(lock, [this] { return stopped_ || nextToBegin_ >= count_ || MayBegin(); });
      if (!MayBegin()) return;
      const std::size_t index = nextToBegin_++;
      lock.unlock();
      Slot slot;
      Run(index, worker, slot);
      lock.lock();
      MoveInto(slots_[index % window_], slot);
      finished_.notify_all();
    }
  }

  const std::size_t count_;
  const std::size_t window_;
  const Work work_;
  std::mutex mutex_;
  std::condition_variable room_;      // an item may be begun, or the pool stops
  std::condition_variable finished_;  // an item was finished, or the pool stops
  std::vector<Slot> slots_;           // item i's result waits in slot i % window
  std::size_t nextToBegin_ = 0;
  std::size_t nextToDeliver_ = 0;
  bool holding_ = false;  // the consumer holds the last item delivered
  bool stopped_ = false;
  std::vector<std::thread> threads_;  // last: started once everything above is set
};

}  // namespace tessaly::batch
