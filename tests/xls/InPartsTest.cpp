/*
 * Runs InParts over several totals, part counts and alignments, recording the range each callback
 * gets, then checks that a failing callback fails the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "workbook/xls/InParts.h"

namespace tessaly::workbook::xls {
namespace {

// The parts cover the range once, in order, each boundary on the alignment; one part
// that fails or throws fails the whole.
TEST(InParts, PartsCoverTheRangeOnceAndAFailingPartFailsIt) {
  struct Case {
    std::size_t total, parts, align;
  };
  // A total of 0 must still call back, with the range 0 to 0. For 100 aligned to 512, no boundary
  // fits inside, so one part takes everything.
  const Case cases[] = {{0, 4, 512}, {100, 4, 512},  {5000, 3, 512}, {(9 << 20) + 5, 4, 1 << 20},
                        {7, 7, 1},   {1 << 20, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    // Callbacks may run at the same time, so the shared vector needs a lock, and a sort before
    // neighbours can be compared.
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    ASSERT_TRUE(InParts(c.total, c.parts, c.align, [&](std::size_t begin, std::size_t end) {
      const std::lock_guard<std::mutex> lock(mutex);
      seen.emplace_back(begin, end);
      return true;
    }));
    std::sort(seen.begin(), seen.end());
    ASSERT_FALSE(seen.empty());
    EXPECT_LE(seen.size(), c.parts);
    EXPECT_EQ(seen.front().first, 0u);
    EXPECT_EQ(seen.back().second, c.total);
    for (std::size_t k = 1; k < seen.size(); ++k) {
      EXPECT_EQ(seen[k].first, seen[k - 1].second);
      EXPECT_EQ(seen[k].first % c.align, 0u);
    }
  }
  // The four parts must start at 0, 1000, 2000 and 3000; a start that matched none would let the
  // call succeed.
  const auto failsAt = [](std::size_t bad, bool throws) {
    return InParts(4000, 4, 1, [=](std::size_t begin, std::size_t) {
      if (begin != bad) return true;
      if (throws) throw std::runtime_error("part");
      return false;
    });
  };
  EXPECT_FALSE(failsAt(0, false));
  EXPECT_FALSE(failsAt(3000, false));
  EXPECT_FALSE(failsAt(1000, true));
  EXPECT_FALSE(failsAt(0, true));
}

}  // namespace
}  // namespace tessaly::workbook::xls
