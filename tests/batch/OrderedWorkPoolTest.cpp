/*
 * Drives OrderedWorkPool with work functions that sleep, count or throw, and checks what Next and
 * NextGroup hand back: results in index order, bounds on the items in hand, an early stop, a
 * failure in its own place, and the disposal of results left over. Work may run on the pool's
 * threads while the test thread consumes, so what both sides touch is atomic. In the parameterized
 * test the work function calls Begin and EndWork, and the consumer calls Release just before it
 * takes more. Several bounds are inequalities because thread timing decides the exact figure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "batch/OrderedWorkPool.h"

namespace tessaly::batch {
namespace {

using std::chrono::microseconds;

// Counts the items in hand the way the pool bounds them: from the start of an item's work
// until the consumer releases it (takes the next one).
struct InHandCounter {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> working{0};
  std::atomic<int> mostWorking{0};

  // An item enters both counts here. EndWork takes it out of the working count at once, while the
  // in-hand count keeps it until Release, so a finished result that waits for the consumer still
  // fills a place in the window.
  void Begin() {
    Raise(now, most);
    Raise(working, mostWorking);
  }
  void EndWork() { --working; }
  void Release() { --now; }

 private:
  // Uses the value its own increment produced, since a second read could miss a peak that other
  // threads have already lowered. A failed exchange reloads `seen`: with v 3 and seen 2, if
  // another thread stores 4 first, seen becomes 4 and the loop ends without lowering the peak.
  static void Raise(std::atomic<int>& value, std::atomic<int>& highest) {
    const int v = ++value;
    int seen = highest.load();
    while (v > seen && !highest.compare_exchange_weak(seen, v)) {
    }
  }
};

// Earlier items take longer, so that later ones finish first.
void SlowerForEarlierItems(std::size_t index, std::size_t count) {
  // The product is taken before the remainder, so the delay falls by 20 microseconds per item and
  // starts again every 35 items. Of 300 items, index 0 sleeps 6000 % 700 = 400, index 20 sleeps 0
  // and index 21 sleeps 680.
  std::this_thread::sleep_for(microseconds(20 * (count - index) % 700));
}

struct PoolCase {
  std::size_t workers;
  std::size_t window;
  bool groups = false;  // taken with NextGroup rather than Next
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// output; it has to stay in the namespace of PoolCase.
void PrintTo(const PoolCase& limits, std::ostream* out) {
  *out << limits.workers << " workers, window " << limits.window
       << (limits.groups ? ", in groups" : "");
}

// The next items as the case takes them: one, or a group.
std::vector<std::size_t> TakeNext(OrderedWorkPool<std::size_t>& pool, bool groups) {
  if (groups) return pool.NextGroup();
  const std::optional<std::size_t> next = pool.Next();
  // An empty vector stands for the end in both modes, so callers need a single check.
  return next ? std::vector<std::size_t>{*next} : std::vector<std::size_t>{};
}

class OrderedWorkPoolOrder : public ::testing::TestWithParam<PoolCase> {};

TEST_P(OrderedWorkPoolOrder, DeliversEveryItemOnceInIndexOrderWithinItsLimits) {
  const PoolCase limits = GetParam();
  constexpr std::size_t kCount = 300;
  InHandCounter counter;
  OrderedWorkPool<std::size_t> pool(kCount, {limits.workers, limits.window},
                                    [&](std::size_t index, std::size_t worker) {
                                      // With no workers the one worker number allowed is 0, hence
                                      // the bound of at least 1.
                                      EXPECT_LT(worker, std::max<std::size_t>(limits.workers, 1));
                                      counter.Begin();
                                      SlowerForEarlierItems(index, kCount);
                                      counter.EndWork();
                                      return index;
                                    });
  std::vector<std::size_t> delivered;
  std::size_t taken = 0;
  for (;;) {
    // The counter must drop before the pool is asked for more, because that call frees the places.
    // Released afterwards, a worker could begin a new item while the old one was still counted,
    // and the peak would seem to pass the window. A group is released as a whole.
    for (; taken > 0; --taken) counter.Release();
    const std::vector<std::size_t> next = TakeNext(pool, limits.groups);
    if (next.empty()) break;
    taken = next.size();
    delivered.insert(delivered.end(), next.begin(), next.end());
    // A slow consumer: the workers run up against the window meanwhile.
    std::this_thread::sleep_for(microseconds(next.back() % 3 == 0 ? 300 : 0));
  }
  ASSERT_EQ(delivered.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(delivered[i], i);
  EXPECT_LE(counter.most.load(), static_cast<int>(limits.window));
  // The smaller limit governs: 8 workers with window 3 may work on 3 items at once. No workers
  // gives 0, raised to 1 because the work still has to run somewhere.
  EXPECT_LE(counter.mostWorking.load(),
            static_cast<int>(std::max<std::size_t>(std::min(limits.workers, limits.window), 1)));
  EXPECT_TRUE(TakeNext(pool, limits.groups).empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, OrderedWorkPoolOrder,
                         ::testing::Values(PoolCase{0, 1}, PoolCase{1, 1}, PoolCase{1, 4},
                                           PoolCase{4, 4}, PoolCase{8, 16}, PoolCase{8, 3},
                                           PoolCase{0, 1, true}, PoolCase{1, 4, true},
                                           PoolCase{8, 16, true}, PoolCase{8, 3, true}));

TEST(OrderedWorkPool, WithAWindowOfOneTheNextItemWaitsUntilTheConsumerIsDone) {
  std::atomic<bool> consumerBusy{false};
  std::atomic<bool> overlapped{false};
  OrderedWorkPool<int> pool(50, {1, 1}, [&](std::size_t index, std::size_t) {
    // The flag is read as an item's work begins, so work begun during the consumer's 200
    // microsecond pause is caught.
    if (consumerBusy.load()) overlapped = true;
    return static_cast<int>(index);
  });
  // This tests whether the optional holds a value, not the value itself, so the result 0 of the
  // first item does not end the loop.
  while (pool.Next()) {
    consumerBusy = true;
    std::this_thread::sleep_for(microseconds(200));
    consumerBusy = false;
  }
  EXPECT_FALSE(overlapped.load());
}

TEST(OrderedWorkPool, StopFinishesAndDeliversTheItemsBegunAndBeginsNoOther) {
  for (const PoolCase limits : {PoolCase{0, 1}, PoolCase{4, 8}, PoolCase{8, 8}}) {
    SCOPED_TRACE(limits.workers);
    constexpr std::size_t kCount = 1000;
    std::atomic<std::size_t> begun{0};
    OrderedWorkPool<std::size_t> pool(kCount, {limits.workers, limits.window},
                                      [&](std::size_t index, std::size_t) {
                                        ++begun;
                                        std::this_thread::sleep_for(microseconds(100));
                                        return index;
                                      });
    std::vector<std::size_t> delivered;
    while (const std::optional<std::size_t> next = pool.Next()) {
      delivered.push_back(*next);
      // The loop goes on after the stop, to drain what was already begun.
      if (*next == 10) pool.Stop();
    }
    // Everything begun came out, in order, and nothing beyond the window was begun.
    ASSERT_GE(delivered.size(), 11u);
    EXPECT_EQ(delivered.size(), begun.load());
    // Items 0 to 10 are 11 deliveries, and at most a window more can have been begun: 19 with a
    // window of 8.
    EXPECT_LE(delivered.size(), 11 + limits.window);
    for (std::size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], i);
  }
}

TEST(OrderedWorkPool, StopFromAnotherThreadEndsAConsumerThatWaits) {
  std::atomic<bool> release{false};
  OrderedWorkPool<int> pool(100, {2, 2}, [&](std::size_t index, std::size_t) {
    while (index >= 2 && !release.load()) std::this_thread::sleep_for(microseconds(50));
    return static_cast<int>(index);
  });
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pool.Stop();
    // Set only after Stop. Items 2 and 3 are held until then, so no place comes free for a fifth
    // item before the stop, which is what the upper bound of 4 rests on.
    release = true;
  });
  std::size_t delivered = 0;
  while (pool.Next()) ++delivered;
  stopper.join();
  EXPECT_GE(delivered, 2u);
  EXPECT_LE(delivered, 4u);
}

TEST(OrderedWorkPool, AFailedItemThrowsInItsPlaceAfterTheItemsBeforeIt) {
  for (const std::size_t workers : {0, 3}) {
    OrderedWorkPool<int> pool(20, {workers, 6}, [](std::size_t index, std::size_t) {
      if (index == 5) throw std::runtime_error("item 5");
      return static_cast<int>(index);
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pool.Next(), i);
    EXPECT_THROW(pool.Next(), std::runtime_error);
    // The failure uses up its place: item 5 is not tried or thrown again.
    EXPECT_EQ(pool.Next(), 6);
  }
  // Taken in groups: a group ends before the failed item, which the next call throws.
  for (const std::size_t workers : {0, 3}) {
    OrderedWorkPool<int> pool(20, {workers, 6}, [](std::size_t index, std::size_t) {
      if (index == 5) throw std::runtime_error("item 5");
      return static_cast<int>(index);
    });
    std::vector<int> before;
    // Group sizes depend on timing, so groups are gathered until five items are there. The check
    // for an empty group keeps a pool that ends early from looping here for ever.
    while (before.size() < 5) {
      const std::vector<int> group = pool.NextGroup();
      ASSERT_FALSE(group.empty());
      before.insert(before.end(), group.begin(), group.end());
    }
    EXPECT_EQ(before, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_THROW(pool.NextGroup(), std::runtime_error);
    EXPECT_EQ(pool.NextGroup().front(), 6);
  }
}

TEST(OrderedWorkPool, ResultsNotTakenAreDroppedWhenThePoolEnds) {
  const auto live = std::make_shared<std::atomic<int>>(0);
  struct Counted {
    explicit Counted(std::shared_ptr<std::atomic<int>> n) : count(std::move(n)) { ++*count; }
    // Copies the pointer instead of moving it, because the moved-from object is destroyed too and
    // its destructor still needs the counter.
    Counted(Counted&& other) noexcept : count(other.count) { ++*count; }
    Counted(const Counted&) = delete;
    ~Counted() { --*count; }
    std::shared_ptr<std::atomic<int>> count;
  };
  {
    OrderedWorkPool<Counted> pool(100, {4, 8},
                                  [&](std::size_t, std::size_t) { return Counted(live); });
    ASSERT_TRUE(pool.Next().has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The item taken was a temporary and is already gone, so what lives now is at most the window
    // of 8.
    EXPECT_LE(live->load(), 8);
  }
  EXPECT_EQ(live->load(), 0);
}

}  // namespace
}  // namespace tessaly::batch
