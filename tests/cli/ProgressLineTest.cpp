// The progress line fits one terminal row whatever the path holds.

#include <gtest/gtest.h>

#include "app/cli/ProgressLine.h"

namespace tessaly::cli {
namespace {

TEST(ProgressLineTest, FitsOneRowAndKeepsTheFileName) {
  const struct {
    const char* name;
    std::string path;
    int columns;
    std::string expected;
  } cases[] = {
      {"fits", "d/一月.xls", 80, "[2/9] d/一月.xls"},
      {"the start goes first", "abcdefghij/一月.xls", 22, "[2/9] …fghij/一月.xls"},
      // Wide characters take two columns: "…月.xls" is 7 of the 8 columns left.
      {"wide characters count twice", "长长长长/一月.xls", 15, "[2/9] …月.xls"},
      {"exactly the room", "abcdefgh", 15, "[2/9] abcdefgh"},
      {"control bytes and broken UTF-8", "a\nb\x1b[2J\xff.xls", 80, "[2/9] a?b?[2J?.xls"},
      {"no room for the path", "a.xls", 6, "[2/9]"},
      {"no room at all", "a.xls", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitProgressLine(2, 9, c.path, c.columns), c.expected) << c.name;
}

}  // namespace
}  // namespace tessaly::cli
