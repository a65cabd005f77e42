#pragma once
// Work on items 0..count-1 done by several threads side by side, with the results handed
// to one consumer strictly in index order. At most `window` items are in hand at once
// (being worked on, finished and waiting, or just taken by the consumer and not yet
// released), so memory stays bounded however many items there are and however slow the
// consumer is. Items taken by Next or NextGroup are released by the following call, so
// with a window of 1 the next item is not begun before the consumer is done with this one.
//
// With no worker threads the work is done by Next itself, on the consumer's thread.
//
// Threads are woken only when they can go on: a freed place wakes one idle worker per
// place, and a finished item wakes the consumer only when it is the one it waits for.
// Notices are given after the lock is let go, so that the woken thread finds it free.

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
    // Never more threads than items: the rest would have nothing to do.
    const std::size_t workers = std::min({limits.workers, window_, count_});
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
    std::vector<Result> taken = Take(1);
    if (taken.empty()) return std::nullopt;
    return std::move(taken.front());
  }

  // Like Next, and with it every finished item right behind it in index order (a group:
  // no finished item waits behind the last one), all taken at once. Empty where Next
  // gives nullopt. A failed item ends the group before it and throws at the next call.
  std::vector<Result> NextGroup() { return Take(window_); }

  // Begins no further item; those begun are still finished and delivered by Next.
  // Callable from any thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
    finished_.notify_all();
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool Ready() const { return result.has_value() || failure != nullptr; }
  };

  // Items begun and not yet released by the consumer.
  std::size_t InHand() const { return nextToBegin_ - nextToDeliver_ + held_; }

  bool MayBegin() const { return !stopped_ && nextToBegin_ < count_ && InHand() < window_; }

  // Nothing left to deliver: every item was, or a stop keeps the rest from being begun.
  bool Drained() const {
    return nextToDeliver_ >= count_ || (stopped_ && nextToDeliver_ >= nextToBegin_);
  }

  Slot& SlotOf(std::size_t index) { return slots_[index % window_]; }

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

  // The places the consumer frees by coming back; one idle worker is woken for each
  // (all of them when there are as many places), and none when none waits.
  void Release(std::unique_lock<std::mutex>& lock) {
    const std::size_t freed = std::exchange(held_, 0);
    const std::size_t wake = std::min(freed, idleWorkers_);
    if (wake == 0) return;
    const bool all = wake == idleWorkers_;
    lock.unlock();
    if (all) {
      room_.notify_all();
    } else {
      for (std::size_t i = 0; i < wake; ++i) room_.notify_one();
    }
    lock.lock();
  }

  // Up to `most` finished items from the next one on, waiting for the first.
  std::vector<Result> Take(std::size_t most) {
    std::unique_lock<std::mutex> lock(mutex_);
    Release(lock);
    std::vector<Result> taken;
    if (Drained()) return taken;
    if (threads_.empty()) {
      taken.push_back(WorkInline(lock));
      return taken;
    }
    // Stopped from another thread before the item was begun: it never will be.
    consumerWaiting_ = true;
    finished_.wait(lock, [&] { return SlotOf(nextToDeliver_).Ready() || Drained(); });
    consumerWaiting_ = false;
    while (taken.size() < most && nextToDeliver_ < count_ && SlotOf(nextToDeliver_).Ready()) {
      Slot slot;
      MoveInto(slot, SlotOf(nextToDeliver_));
      ++nextToDeliver_;
      ++held_;
      if (slot.failure) {
        // The items before it come first; it is thrown in its place.
        if (!taken.empty()) {
          --nextToDeliver_;
          --held_;
          MoveInto(SlotOf(nextToDeliver_), slot);
          break;
        }
        std::rethrow_exception(slot.failure);
      }
      taken.push_back(std::move(*slot.result));
    }
    return taken;
  }

  Result WorkInline(std::unique_lock<std::mutex>& lock) {
    const std::size_t index = nextToBegin_++;
    lock.unlock();
    Slot slot;
    Run(index, 0, slot);
    lock.lock();
    ++nextToDeliver_;
    ++held_;
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(*slot.result);
  }

  void WorkerLoop(std::size_t worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!MayBegin()) {
        ++idleWorkers_;
        room_.wait(lock, [this] { return stopped_ || nextToBegin_ >= count_ || MayBegin(); });
        --idleWorkers_;
        if (!MayBegin()) return;
      }
      const std::size_t index = nextToBegin_++;
      // The last item begun: the idle workers have nothing left to wait for.
      const bool last = nextToBegin_ >= count_ && idleWorkers_ > 0;
      lock.unlock();
      if (last) room_.notify_all();
      Slot slot;
      Run(index, worker, slot);
      lock.lock();
      MoveInto(SlotOf(index), slot);
      if (consumerWaiting_ && index == nextToDeliver_) {
        lock.unlock();
        finished_.notify_one();
        lock.lock();
      }
    }
  }

  const std::size_t count_;
  const std::size_t window_;
  const Work work_;
  std::mutex mutex_;
  std::condition_variable room_;      // an item may be begun, or the pool stops
  std::condition_variable finished_;  // the item the consumer waits for, or the pool stops
  std::vector<Slot> slots_;           // item i's result waits in slot i % window
  std::size_t nextToBegin_ = 0;
  std::size_t nextToDeliver_ = 0;
  std::size_t held_ = 0;         // items the consumer took and has not released
  std::size_t idleWorkers_ = 0;  // workers waiting for room
  bool consumerWaiting_ = false;
  bool stopped_ = false;
  std::vector<std::thread> threads_;  // last: started once everything above is set
};

}  // namespace tessaly::batch
