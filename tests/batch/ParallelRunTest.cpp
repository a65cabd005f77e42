/*
 * Runs RunInScanOrder with steps that record their calls, and checks which of them may overlap and
 * in what order they come. The first step makes an Item from an index, the second stands in for a
 * sync, the third sees a group of synced items, and the last finishes them one by one and returns
 * whether to go on. With several jobs the first two steps may overlap, so their counters are
 * atomic; the group and finish steps stay on the caller's thread and share plain vectors without a
 * lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "batch/ParallelRun.h"

namespace tessaly::batch {
namespace {

using std::chrono::microseconds;

struct Item {
  std::size_t index = 0;
  bool durable = false;
};

// The highest number of calls of one step in progress at once.
struct Concurrency {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  // Keeps the peak under concurrent entries: a failed exchange reloads `seen`, so a thread with a
  // lower count gives up instead of overwriting a higher one.
  void Enter() {
    const int v = ++now;
    int seen = most.load();
    while (v > seen && !most.compare_exchange_weak(seen, v)) {
    }
  }
  void Leave() { --now; }
};

// One job, or a single item whatever the jobs: no thread is started, and each item is
// treated wholly on the caller's thread before the next, each a group of its own.
TEST(ParallelRun, OneJobOrOneItemTreatsEachItemWhollyOnTheCallersThreadBeforeTheNext) {
  struct Case {
    std::size_t count;
    std::size_t jobs;
  };
  for (const Case c : {Case{3, 1}, Case{1, 8}}) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.jobs) + " jobs");
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> events;
    const RunSteps<Item> steps{
        [&](std::size_t index, std::size_t) {
          // Besides being the promise under test, this is what lets the steps append to `events`
          // without a lock.
          EXPECT_EQ(std::this_thread::get_id(), caller);
          events.push_back("prepare " + std::to_string(index));
          return Item{index};
        },
        [&](Item& item) { events.push_back("durable " + std::to_string(item.index)); },
        [&](std::span<Item> group) {
          events.push_back("group of " + std::to_string(group.size()) + " from " +
                           std::to_string(group.front().index));
        },
        [&](std::size_t index, Item&) {
          events.push_back("finish " + std::to_string(index));
          return true;
        }};
    EXPECT_TRUE(RunInScanOrder<Item>(c.count, c.jobs, steps));
    std::vector<std::string> expected;
    // For three items the list runs prepare 0, durable 0, group of 1 from 0, finish 0, then
    // prepare 1 and so on. Preparing an item before the one ahead of it is finished would break
    // the comparison.
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::string n = std::to_string(i);
      expected.insert(expected.end(),
                      {"prepare " + n, "durable " + n, "group of 1 from " + n, "finish " + n});
    }
    EXPECT_EQ(events, expected);
  }
}

TEST(ParallelRun, SeveralJobsFinishInScanOrderAfterTheSyncAndWaitForSyncsBeyondTheJobs) {
  constexpr std::size_t kJobs = 3;
  constexpr std::size_t kCount = 200;
  const std::thread::id caller = std::this_thread::get_id();
  Concurrency preparing;
  Concurrency syncing;
  std::vector<std::size_t> finished;
  std::size_t groups = 0;
  // The items of the group begun and not finished yet, in scan order.
  std::vector<std::size_t> group;
  const RunSteps<Item> steps{[&](std::size_t index, std::size_t) {
                               preparing.Enter();
                               // The delay cycles between 0 and 300 microseconds: index 0 sleeps
                               // 200 % 7 * 50 = 200, index 1 sleeps 150 and index 4 not at all.
                               // Neighbours thus become ready out of order.
                               std::this_thread::sleep_for(microseconds((kCount - index) % 7 * 50));
                               preparing.Leave();
                               return Item{index};
                             },
                             [&](Item& item) {
                               syncing.Enter();
                               // Much longer than any preparation, so that syncs pile up past the
                               // number of jobs, as the check on their peak needs.
                               std::this_thread::sleep_for(microseconds(2000));
                               // Set after the pause, so a group handed over before its syncs
                               // ended would show items that are not durable.
                               item.durable = true;
                               syncing.Leave();
                             },
                             [&](std::span<Item> items) {
                               EXPECT_EQ(std::this_thread::get_id(), caller);
                               // Groups must not overlap: each item of one group is finished, and
                               // so erased from this list, before the next group begins.
                               EXPECT_TRUE(group.empty()) << "the last group is finished";
                               ++groups;
                               for (const Item& item : items) {
                                 EXPECT_TRUE(item.durable);
                                 group.push_back(item.index);
                               }
                             },
                             [&](std::size_t index, Item& item) {
                               EXPECT_EQ(std::this_thread::get_id(), caller);
                               EXPECT_FALSE(group.empty());
                               // EXPECT_FALSE records a failure but does not return, and front()
                               // on an empty vector is undefined.
                               if (!group.empty()) {
                                 EXPECT_EQ(group.front(), index);
                                 group.erase(group.begin());
                               }
                               EXPECT_EQ(item.index, index);
                               EXPECT_TRUE(item.durable);
                               finished.push_back(index);
                               return true;
                             }};
  EXPECT_TRUE(RunInScanOrder<Item>(kCount, kJobs, steps));
  ASSERT_EQ(finished.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(finished[i], i);
  EXPECT_LE(preparing.most.load(), static_cast<int>(kJobs));
  // Strictly more than the jobs: items waiting for a sync must not hold up the preparation of
  // others.
  EXPECT_GT(syncing.most.load(), static_cast<int>(kJobs));
  EXPECT_TRUE(group.empty());
  // The caller mostly finds several finished items waiting.
  EXPECT_LT(groups, kCount);
}

TEST(ParallelRun, AStopFinishesEveryItemBegunAndBeginsNoMore) {
  for (const std::size_t jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::atomic<std::size_t> prepared{0};
    std::atomic<std::size_t> durable{0};
    std::vector<std::size_t> finished;
    const RunSteps<Item> steps{[&](std::size_t index, std::size_t) {
                                 ++prepared;
                                 return Item{index};
                               },
                               [&](Item&) { ++durable; }, [](std::span<Item>) {},
                               [&](std::size_t index, Item&) {
                                 finished.push_back(index);
                                 // Only item 5 asks for the stop. Items after it that were already
                                 // begun still come through here and return true, yet the run as a
                                 // whole must return false.
                                 return index != 5;
                               }};
    EXPECT_FALSE(RunInScanOrder<Item>(10000, jobs, steps));
    // Equal counts mean that no prepared item was abandoned, neither before its sync nor before
    // its finish.
    EXPECT_EQ(finished.size(), prepared.load());
    EXPECT_EQ(durable.load(), prepared.load());
    // Items 0 to 5 make 6, and at most one window of items can have been begun beyond them.
    EXPECT_LE(finished.size(), 6 + RunLimits(jobs).window);
    if (jobs == 1) {
      // With one job nothing is prepared ahead, so the count is exact.
      EXPECT_EQ(finished.size(), 6u);
    }
    for (std::size_t i = 0; i < finished.size(); ++i) EXPECT_EQ(finished[i], i);
  }
}

}  // namespace
}  // namespace tessaly::batch
