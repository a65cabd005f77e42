// Block-parallel deflate: the joined blocks are one raw deflate stream of the input.
#include <gtest/gtest.h>
#include <zlib.h>

#include "workbook/xlsx/BlockDeflater.h"

namespace tessaly::workbook::xlsx {
namespace {

// Negative window bits select raw deflate, without zlib header or checksum. The loop runs until
// inflate returns something other than Z_OK, so truncated or empty data ends it too, with an error
// code.
std::string RawInflate(const std::string& data) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  std::string out;
  char buffer[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  // Bytes left after the stream's end mean that the blocks were closed as several streams, so they
  // count as a failure too.
  return rc == Z_STREAM_END && z.avail_in == 0 ? out : "<not one stream>";
}

TEST(XlsxBlockDeflate, JoinedBlocksInflateToTheInput) {
  std::string sheetLike;
  // Multiplying by 7919 modulo 100003 scatters the values, yet gives the same input on every run.
  for (int r = 0; sheetLike.size() < (3u << 20) + 12345; ++r)
    sheetLike += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                 std::to_string(r * 7919 % 100003) + "</v></c></row>";
  for (const std::string& input : {std::string(), std::string("x"), std::string(512u << 10, 'a'),
                                   std::string(1u << 20, 'b'), sheetLike}) {
    std::string compressed;
    BlockDeflater deflater([&](std::string_view bytes) { return compressed.append(bytes), true; });
    // Fed in uneven pieces, as the sheet splice produces them.
    for (std::size_t at = 0; at < input.size(); at += 70001)
      ASSERT_TRUE(deflater.Write(std::string_view(input).substr(at, 70001)));
    ASSERT_TRUE(deflater.Finish());
    EXPECT_EQ(RawInflate(compressed), input) << input.size();
    // An empty or one-byte input cannot shrink to a third.
    if (input.size() > 1000) {
      EXPECT_LT(compressed.size(), input.size() / 3) << input.size();
    }
  }
}

TEST(XlsxBlockDeflate, AFailingSinkStopsIt) {
  BlockDeflater deflater([](std::string_view) { return false; });
  // The 100 bytes are accepted before the sink has refused anything; the refusal shows at Finish
  // and holds for later writes.
  EXPECT_TRUE(deflater.Write(std::string(100, 'x')));
  EXPECT_FALSE(deflater.Finish());
  EXPECT_FALSE(deflater.Write("more"));
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
