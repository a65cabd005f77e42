#include <gtest/gtest.h>

#include "TestFiles.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/WrittenImage.h"

namespace tessaly::workbook::xls {
namespace {

// The image serves the bytes the writer writes, whichever pieces a range spans: a large
// stream's own buffer, its padding, the mini stream, the tables.
TEST(WrittenImage, ServesTheWrittenBytesAcrossPieces) {
  const auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath("vba_storages.xls")));
  ASSERT_TRUE(file);
  const std::string bytes = WriteCompoundFile(*file);
  WrittenImage image(*file);
  ASSERT_EQ(image.Size(), bytes.size());
  // The header ends at 512, the Workbook stream's 4096 bytes at 4608, the 5000-byte
  // stream's at 9608, its padding at 9728.
  const struct {
    std::uint64_t offset;
    std::size_t count;
  } ranges[] = {{0, 512},    {100, 1000},       {4608, 5000},         {9000, 1000},
                {9600, 200}, {0, bytes.size()}, {bytes.size() - 1, 1}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(image.Bytes(r.offset, r.count), std::string_view(bytes).substr(r.offset, r.count));
  }
  MemorySource same(bytes);
  EXPECT_TRUE(image.SameAs(same));
  std::string longer = bytes + '\0';
  MemorySource longerSource(longer);
  EXPECT_FALSE(image.SameAs(longerSource));
}

// A large file is compared in parts side by side: a byte that differs anywhere, in any
// part, at a part's edge or in the tables after the stream, fails the comparison.
TEST(WrittenImage, ALargeFileDiffersWhereverOneByteDoes) {
  CompoundFile file = test::FileOfStreams(1);
  file.entries[1].data.assign((std::size_t{17} << 20) + 321, 'w');
  const std::string bytes = WriteCompoundFile(file);
  const WrittenImage image(file);
  MemorySource same(bytes);
  EXPECT_TRUE(image.SameAs(same));
  for (const std::size_t at : {std::size_t{0}, std::size_t{5} << 20, (std::size_t{8} << 20) - 1,
                               std::size_t{8} << 20, std::size_t{13} << 20, bytes.size() - 1}) {
    SCOPED_TRACE(at);
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    MemorySource source(changed);
    EXPECT_FALSE(image.SameAs(source));
  }
}

}  // namespace
}  // namespace tessaly::workbook::xls
