#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/InputFile.h"
#include "platform/WholeFileBuffer.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"

namespace tessaly::platform {
namespace {

using tessaly::testing::TempDir;
using tessaly::testing::WriteBytes;

std::shared_ptr<InputFile> Opened(const std::string& path) {
  std::shared_ptr<InputFile> file;
  EXPECT_EQ(InputFile::Open(path, file), 0);
  return file;
}

std::string Read(const InputFile& file, std::uint64_t offset, std::size_t size, int& error) {
  std::string bytes(size, '\0');
  error = file.ReadAt(offset, bytes.data(), size);
  return bytes;
}

// A small workbook is read whole by the first read: every step after it sees those
// bytes, even when the file is rewritten in place meanwhile.
TEST(InputFile, ASmallFileGivesEveryReadTheBytesOfTheFirst) {
  TempDir dir;
  const std::string path = WriteBytes(dir / "small.xlsx", "PK\3\4 first version");
  const auto file = Opened(path);
  int error = -1;
  EXPECT_EQ(Read(*file, 0, 4, error), "PK\3\4");
  EXPECT_EQ(error, 0);
  WriteBytes(path, "PK\3\4 other version");
  EXPECT_EQ(Read(*file, 5, 5, error), "first");
  EXPECT_EQ(error, 0);
  Read(*file, 10, 100, error);
  EXPECT_EQ(error, EIO);
}

// One too large to hold, or one that shrank before it could be read whole, is read as
// asked: what is there is given, and a read past the end still fails.
TEST(InputFile, ALargeOrShrunkFileIsReadFromTheFileAsAsked) {
  TempDir dir;
  std::string large(static_cast<std::size_t>(WholeFileBuffer::kLargestHeld) + 10, 'a');
  large.replace(large.size() - 4, 4, "tail");
  const auto big = Opened(WriteBytes(dir / "large.xls", large));
  int error = -1;
  EXPECT_EQ(Read(*big, large.size() - 4, 4, error), "tail");
  EXPECT_EQ(error, 0);

  const std::string path = WriteBytes(dir / "shrunk.xls", "0123456789");
  const auto shrunk = Opened(path);
  ASSERT_EQ(::truncate(path.c_str(), 4), 0);
  EXPECT_EQ(Read(*shrunk, 0, 4, error), "0123");
  EXPECT_EQ(error, 0);
  Read(*shrunk, 0, 10, error);
  EXPECT_EQ(error, EIO);
}

}  // namespace
}  // namespace tessaly::platform
