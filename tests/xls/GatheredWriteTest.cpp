/*
 * Feeds pieces to GatheredWrite through a callback that counts its calls and keeps the bytes, then
 * compares both with what each case expects. A second object, whose callback refuses, shows when a
 * failure surfaces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/xls/GatheredWrite.h"

namespace tessaly::workbook::xls {
namespace {

// Small pieces go out together, a long one on its own, in order; a write that fails stops
// the rest.
TEST(GatheredWrite, WritesEveryByteInOrderInFewCalls) {
  constexpr std::size_t kSmall = 100, kLong = GatheredWrite::kGathered + 1;
  const struct {
    const char* what;
    std::vector<std::size_t> sizes;
    std::size_t writes;
  } cases[] = {
      {"small pieces", {kSmall, 1, kSmall, 7}, 1},
      {"a long piece between small ones", {kSmall, kLong, kSmall}, 3},
      {"small pieces filling the buffer", {GatheredWrite::kGathered - 1, 1, 1}, 2},
      {"nothing", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string meant, written;
    std::size_t writes = 0;
    GatheredWrite gathered([&](std::string_view part) {
      ++writes;
      written.append(part);
      return true;
    });
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      // A letter per piece makes a swapped order visible. The piece dies with each pass, so bytes
      // still waiting must have been copied.
      const std::string piece(c.sizes[i], static_cast<char>('a' + i));
      meant += piece;
      ASSERT_TRUE(gathered.Add(piece));
    }
    // Pieces still gathered go out here; in the first case this is the only write.
    ASSERT_TRUE(gathered.Finish());
    EXPECT_EQ(written, meant);
    EXPECT_EQ(writes, c.writes);
  }
  GatheredWrite refused([](std::string_view) { return false; });
  EXPECT_TRUE(refused.Add("gathered"));  // not written yet
  EXPECT_FALSE(refused.Finish());
  EXPECT_FALSE(refused.Add(std::string(kLong, 'x')));
}

}  // namespace
}  // namespace tessaly::workbook::xls
