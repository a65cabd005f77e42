#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "TestFiles.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/CompoundFile.h"

namespace tessaly::workbook::xls {
namespace {

using test::FixturePath;
using test::ReadBytes;

// Every directory field except start sector and size, and every stream's bytes.
void ExpectSameContent(const CompoundFile& a, const CompoundFile& b) {
  ASSERT_LE(a.entries.size(), b.entries.size());
  EXPECT_EQ(a.headerClsid, b.headerClsid);
  for (std::size_t i = 0; i < b.entries.size(); ++i) {
    if (i >= a.entries.size()) {
      EXPECT_EQ(b.entries[i].type, 0) << "entry " << i;
      continue;
    }
    const auto& x = a.entries[i].raw;
    const auto& y = b.entries[i].raw;
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 116, y.begin())) << "entry " << i;
    EXPECT_EQ(a.entries[i].data, b.entries[i].data) << "entry " << i;
  }
}

TEST(CompoundFile, RoundTripKeepsEveryStreamAndDirectoryField) {
  for (const std::string& name : test::WorkbookFixtures()) {
    SCOPED_TRACE(name);
    const std::string original = ReadBytes(FixturePath(name));
    const auto read = ReadCompoundFile(original);
    ASSERT_TRUE(read) << read.error().Describe();
    const std::string written = WriteCompoundFile(*read);
    EXPECT_EQ(Le16(written, 26), 3);
    EXPECT_EQ(Le16(written, 30), 9);
    const auto again = ReadCompoundFile(written);
    ASSERT_TRUE(again) << again.error().Describe();
    ExpectSameContent(*read, *again);
    EXPECT_EQ(WriteCompoundFile(*again), written);
  }
}

TEST(CompoundFile, LargeFileGetsDifatSectors) {
  const auto read = ReadCompoundFile(ReadBytes(FixturePath("big_v4.xls")));
  ASSERT_TRUE(read);
  const std::string written = WriteCompoundFile(*read);
  EXPECT_GT(Le32(written, 72), 0u);
  EXPECT_GT(Le32(written, 44), 109u);
}

// The Workbook stream moves between the mini stream and its own sectors at 4096 bytes.
TEST(CompoundFile, StreamMovesAcrossTheMiniCutoff) {
  auto file = ReadCompoundFile(ReadBytes(FixturePath("vba_storages.xls")));
  ASSERT_TRUE(file);
  const int workbook = FindRootStream(*file, u"WORKBOOK");
  ASSERT_GT(workbook, 0);
  for (std::size_t size :
       {std::size_t{4095}, std::size_t{4096}, std::size_t{100}, std::size_t{9000}}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + 7);
    file->entries[workbook].data = data;
    const std::string written = WriteCompoundFile(*file);
    const auto again = ReadCompoundFile(written);
    ASSERT_TRUE(again);
    ExpectSameContent(*file, *again);
  }
}

TEST(CompoundFile, FindsRootStreamsOnly) {
  const auto file = ReadCompoundFile(ReadBytes(FixturePath("vba_storages.xls")));
  ASSERT_TRUE(file);
  EXPECT_GT(FindRootStream(*file, u"\x05SummaryInformation"), 0);
  EXPECT_EQ(FindRootStream(*file, u"Module1"), -1);  // inside a storage
  EXPECT_EQ(FindRootStream(*file, u"Book"), -1);
}

TEST(CompoundFile, RefusesBrokenChains) {
  const std::string original = ReadBytes(FixturePath("xlwt_cells.xls"));
  const std::uint32_t fatSector = Le32(original, 76);
  const std::size_t fatAt = (fatSector + 1) * 512;
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"first sector points to itself", fatAt, 0},  {"chain leaves the file", fatAt, 100000},
      {"directory start outside", 48, 5000},        {"FAT sector outside", 76, 5000},
      {"FAT count larger than the file", 44, 1000}, {"DIFAT chain to nowhere", 44, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = original;
    Put32(bytes, c.offset, c.value);
    EXPECT_FALSE(ReadCompoundFile(bytes));
  }
}

// What other writers leave in a file and a reader must take in stride: FAT entries for
// sectors past the end, unused directory entries holding old bytes, sectors no chain
// uses. The streams read as they are and come out the same.
TEST(CompoundFile, ReadsWhatOtherWritersLeave) {
  const std::string original = ReadBytes(FixturePath("xlwt_cells.xls"));
  const auto clean = ReadCompoundFile(original);
  ASSERT_TRUE(clean);
  const std::size_t fatAt = (Le32(original, 76) + 1) * 512;
  const std::size_t sectors = original.size() / 512 - 1;
  const std::size_t directoryAt = (Le32(original, 48) + 1) * 512;
  std::size_t unused = 0;
  while (unused < clean->entries.size() && clean->entries[unused].type != 0) ++unused;
  ASSERT_LT(unused, clean->entries.size());
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"FAT marks sectors past the end",
       [&](std::string& b) {
         for (std::size_t i = sectors; i < 128; ++i) Put32(b, fatAt + 4 * i, 0xFFFFFFFE);
       }},
      {"an unused entry with old bytes",
       [&](std::string& b) {
         for (std::size_t i = 0; i < 64; ++i) b[directoryAt + 128 * unused + i] = 'x';
       }},
      {"sectors that no chain uses", [&](std::string& b) { b.append(2048, '\x5a'); }},
      {"a chain longer than its stream",
       [&](std::string& b) {
         std::uint32_t last = Le32(b, directoryAt + 128 + 116);  // the Workbook stream's chain
         while (Le32(b, fatAt + 4 * last) != 0xFFFFFFFE) last = Le32(b, fatAt + 4 * last);
         Put32(b, fatAt + 4 * last, static_cast<std::uint32_t>(sectors));
         Put32(b, fatAt + 4 * sectors, 0xFFFFFFFE);
         b.append(512, '\x5a');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = original;
    c.change(bytes);
    const auto read = ReadCompoundFile(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), clean->entries.size());
    for (std::size_t i = 0; i < read->entries.size(); ++i)
      EXPECT_EQ(read->entries[i].data, clean->entries[i].data);
    const auto again = ReadCompoundFile(WriteCompoundFile(*read));
    ASSERT_TRUE(again);
    ExpectSameContent(*read, *again);
  }
}

// Many entries sharing one chain would make a small file claim much memory.
TEST(CompoundFile, RefusesStreamsThatShareSectors) {
  CompoundFile file = test::FileOfStreams(20);
  file.entries[1].data.assign(8192, 'w');
  std::string bytes = WriteCompoundFile(file);
  ASSERT_TRUE(ReadCompoundFile(bytes));
  const std::size_t directory = (Le32(bytes, 48) + 1) * 512;
  for (std::size_t i = 2; i < file.entries.size(); ++i) {
    Put32(bytes, directory + 128 * i + 116, Le32(bytes, directory + 128 + 116));
    Put32(bytes, directory + 128 * i + 120, 8192);
  }
  EXPECT_FALSE(ReadCompoundFile(bytes));
}

// A large stream is read in parts side by side. Its sectors, laid out as blocks in
// reverse order (the blocks neither start nor end where the parts do), come out in the
// chain's order, and a chain cut short still fails the read. The FAT is read in runs of
// sectors; out of order, it reads the same.
TEST(CompoundFile, LargeScatteredStreamReadsInChainOrder) {
  CompoundFile file = test::FileOfStreams(1);
  std::string& data = file.entries[1].data;
  data.resize((std::size_t{13} << 20) + 777);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 2654435761u) >> 13);
  // The stream is written first, in sectors 0 to n - 1; the FAT's sectors follow each other.
  const std::string written = WriteCompoundFile(file);
  const std::size_t n = (data.size() + 511) / 512;
  const std::size_t fatAt = (Le32(written, 76) + 1) * 512;
  const std::size_t entryAt = (Le32(written, 48) + 1) * 512 + 128;
  ASSERT_EQ(Le32(written, entryAt + 116), 0u);

  for (const std::size_t block : {std::size_t{1}, std::size_t{700}, std::size_t{2053}}) {
    SCOPED_TRACE(block);
    std::vector<std::uint32_t> place(n);  // the sector that holds the stream's c-th
    for (std::size_t c = 0; c < n; ++c) {
      const std::size_t first = c / block * block;
      place[c] = static_cast<std::uint32_t>(n - first - std::min(block, n - first) + c - first);
    }
    std::string bytes = written;
    for (std::size_t c = 0; c < n; ++c) {
      std::copy_n(written.begin() + static_cast<std::ptrdiff_t>((c + 1) * 512), 512,
                  bytes.begin() + static_cast<std::ptrdiff_t>((place[c] + 1) * 512));
      Put32(bytes, fatAt + 4 * place[c], c + 1 < n ? place[c + 1] : 0xFFFFFFFE);
    }
    Put32(bytes, entryAt + 116, place[0]);
    const auto read = ReadCompoundFile(bytes);
    ASSERT_TRUE(read) << read.error().Describe();
    EXPECT_TRUE(read->entries[1].data == data);

    Put32(bytes, fatAt + 4 * place[n - 2], 0xFFFFFFFE);
    EXPECT_FALSE(ReadCompoundFile(bytes));
  }

  // The FAT's own sectors out of order: its first two swapped, in the file and the header.
  std::string swapped = written;
  const std::uint32_t fat0 = Le32(written, 76), fat1 = Le32(written, 80);
  std::swap_ranges(swapped.begin() + (fat0 + 1) * 512, swapped.begin() + (fat0 + 2) * 512,
                   swapped.begin() + (fat1 + 1) * 512);
  Put32(swapped, 76, fat1);
  Put32(swapped, 80, fat0);
  const auto read = ReadCompoundFile(swapped);
  ASSERT_TRUE(read) << read.error().Describe();
  EXPECT_TRUE(read->entries[1].data == data);
}

TEST(CompoundFile, SurvivesTruncationAndNoise) {
  const std::string original = ReadBytes(FixturePath("vba_storages.xls"));
  for (std::size_t size = 0; size < original.size(); size += 97)
    (void)ReadCompoundFile(std::string_view(original).substr(0, size));
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = original;
    for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    if (auto file = ReadCompoundFile(bytes)) (void)WriteCompoundFile(*file);
  }
}

}  // namespace
}  // namespace tessaly::workbook::xls
