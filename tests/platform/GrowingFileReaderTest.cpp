#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "platform/GrowingFileReader.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::TempDir;

std::string Pattern(std::size_t size, std::size_t from) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) * 131 % 251);
  return bytes;
}

// Pieces across the reader's own piece size, some written before it started; a caller
// asking for more than was written is answered at once rather than left waiting.
TEST(GrowingFileReader, ReadsEveryByteInOrderAsTheFileGrowsAndWaitsForTheRest) {
  TempDir dir;
  OutputFile out;
  ASSERT_EQ(out.CreateNew(dir / "new"), 0);
  std::string expected;
  const auto write = [&](std::size_t size) {
    const std::string piece = Pattern(size, expected.size());
    ASSERT_EQ(out.Write(piece), 0);
    expected += piece;
  };
  write(5);
  std::string consumed;
  GrowingFileReader reader(out, [&](const unsigned char* bytes, std::size_t size) {
    consumed.append(reinterpret_cast<const char*>(bytes), size);
  });
  for (const std::size_t size : {std::size_t{1}, std::size_t{1} << 20, std::size_t{3},
                                 (std::size_t{1} << 20) + 7, std::size_t{700000}})
    write(size);
  EXPECT_EQ(reader.ReadUpTo(expected.size() + 1), EINVAL) << "more than was written";
  write(4096);
  EXPECT_EQ(reader.ReadUpTo(expected.size()), 0);
  EXPECT_TRUE(consumed == expected) << consumed.size() << " of " << expected.size();
}

// A file that holds fewer bytes than were reported written (a device that drops them)
// ends the wait with an error rather than a hang, and the file may be written after.
TEST(GrowingFileReader, AFileShorterThanReportedEndsInAnErrorNotAWait) {
  TempDir dir;
  OutputFile out;
  ASSERT_EQ(out.CreateNew(dir / "new"), 0);
  fault::Reset();
  fault::LieFromCall(1, fault::Lie::Drop);
  {
    GrowingFileReader reader(out, [](const unsigned char*, std::size_t) {});
    ASSERT_EQ(out.Write(Pattern(3000, 0)), 0);
    EXPECT_NE(reader.ReadUpTo(out.Size()), 0);
  }
  fault::Reset();
  EXPECT_EQ(out.Write(Pattern(10, 0)), 0);
}

}  // namespace
}  // namespace tessaly::platform
