// The read-back check of a deflated entry: it passes the stream as deflated, in pieces cut
// anywhere, and refuses a stream cut short, altered, or followed by any byte, also one its
// inflater has already taken into its bit buffer ahead of the end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/ZipBuilder.h"
#include "workbook/xlsx/StreamCheck.h"

namespace tessaly::workbook::xlsx {
namespace {

using tessaly::testing::RawDeflate;

std::string SheetText(std::size_t rows) {
  std::string text;
  for (std::size_t r = 1; r <= rows; ++r)
    text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(r * 7919 % 1000) + "</v></c></row>";
  return text;
}

// Whether the check passes `stream` fed in pieces of `piece` bytes as `content`.
bool Passes(const std::string& stream, std::size_t piece, const std::string& content) {
  StreamCheck check(nullptr);
  for (std::size_t at = 0; at < stream.size(); at += piece)
    if (!check.Feed(std::string_view(stream).substr(at, piece))) return false;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  return check.Gave(content.size(), crc);
}

TEST(XlsxStreamCheck, PassesTheStreamAsDeflatedAndNothingElse) {
  for (const std::string& content : {std::string(), std::string("x"), SheetText(2000)}) {
    for (const int level : {0, 1, 6, 9}) {
      const std::string stream = RawDeflate(content, level);
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(content.size()) +
                   " bytes");
      const std::string flipped = [&] {
        std::string s = stream;
        s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x10);
        return s;
      }();
      const struct {
        const char* what;
        std::string stream;
        bool passes;
      } cases[] = {
          {"as deflated", stream, true},
          {"one byte after the end", stream + '\0', false},
          {"eight bytes after the end", stream + std::string(8, 'x'), false},
          {"a second stream after the end", stream + stream, false},
          {"cut one byte short", stream.substr(0, stream.size() - 1), false},
          {"a bit flipped in the middle", flipped, false},
      };
      for (const auto& c : cases) {
        if (c.stream == flipped && content.size() < 1000) continue;  // may read as another stream

        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20})
          EXPECT_EQ(Passes(c.stream, piece, content), c.passes)
              << c.what << ", pieces of " << piece;
      }
    }
  }
}

TEST(XlsxStreamCheck, RefusesAnotherSizeOrCrc) {
  const std::string content = SheetText(100);
  StreamCheck check(nullptr);
  ASSERT_TRUE(check.Feed(RawDeflate(content, 6)));
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  EXPECT_TRUE(check.Gave(content.size(), crc));
  EXPECT_FALSE(check.Gave(content.size() + 1, crc));
  EXPECT_FALSE(check.Gave(content.size(), crc ^ 1));
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
