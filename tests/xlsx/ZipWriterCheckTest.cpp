// The check of an entry compressed anew reads its bytes back from the file, whenever it
// runs: as the entry is written (a large package), or once the package is finished, from
// the one read of the whole file (a small one), also when the small package grew past
// what is read back whole.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/FileOps.h"
#include "platform/WholeFileBuffer.h"
#include "tests/support/TempDir.h"
#include "workbook/xlsx/ZipWriter.h"

namespace tessaly::workbook::xlsx {
namespace {

using platform::fault::Lie;

std::string Incompressible(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Writes one deflated entry of `content` and finishes the package; the writer's failure,
// or empty.
std::string WritePackage(const std::string& path, std::uint64_t expectedSize,
                         const std::string& content, long lieFrom) {
  platform::OutputFile out;
  EXPECT_EQ(out.CreateNew(path), 0);
  if (lieFrom != 0) platform::fault::LieFromCall(lieFrom, Lie::Flip);
  ZipWriter writer(out, expectedSize);
  ZipEntry like;
  like.name = "xl/worksheets/sheet1.xml";
  const bool written = writer.BeginEntry(like) && writer.WriteEntryData(content) &&
                       writer.EndEntry() && writer.Finish({}, {0});
  platform::fault::Reset();
  return written ? std::string() : writer.Failure().Describe();
}

TEST(ZipWriterCheck, AnEntryAlteredOnTheDeviceFailsWhereverItIsChecked) {
  // Incompressible, so that the bit flipped in the middle of a write is one of the data's.
  const std::string small = Incompressible(20000);
  const std::string large = Incompressible(
      static_cast<std::size_t>(platform::WholeFileBuffer::kLargestHeld) + (64u << 10));
  const struct {
    const char* what;
    std::uint64_t expectedSize;
    std::string content;
  } cases[] = {
      {"checked as it is written", 0, small},
      {"checked at the end from the whole file", 4096, small},
      {"checked at the end, grown past what is held whole", 4096, large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    EXPECT_EQ(WritePackage(dir / "honest.xlsx", c.expectedSize, c.content, 0), "");
    // From the first write on, each write stored with one bit flipped.
    const std::string failure = WritePackage(dir / "lying.xlsx", c.expectedSize, c.content, 1);
    EXPECT_EQ(failure.find("written zip entry does not inflate to its content"), 0u) << failure;
  }
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
