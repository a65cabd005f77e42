// Damaged workbooks: a clean refusal or a clean result, never a crash, hang or over-read,
// and nothing left at the save path when a save fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "TestFiles.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/XlsWorkbook.h"

namespace tessaly::workbook {
namespace {

using namespace xls;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Opens, reads and writes a damaged file; whatever the engine decides, a failed save
// leaves nothing behind. Gives whether the file opened.
bool Exercise(const std::string& path, const std::string& savePath) {
  auto file = OpenXlsFile(path).file;
  if (!file) return false;
  for (const char* cell : {"A1", "B2", "C3", "A70"}) {
    const CellRef ref = *ParseCellAddress(cell, kXlsGrid);
    (void)file->ReadCell(1, ref);
    (void)file->WriteCell(1, ref, "x");
  }
  if (!file->SaveAs(savePath)) {
    EXPECT_FALSE(std::filesystem::exists(savePath));
  }
  std::filesystem::remove(savePath);
  return true;
}

// The fixture with its Workbook stream replaced.
std::string WithStream(const std::string& fixture,
                       const std::function<void(std::string&)>& change) {
  auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath(fixture)));
  const int index = FindRootStream(*file, u"Workbook");
  change(file->entries[index].data);
  return WriteCompoundFile(*file);
}

TEST(XlsBadInput, TruncatedStreamsAreRefused) {
  test::TempDir dir;
  for (const char* fixture : {"xlwt_cells.xls", "gn_cells.xls", "excel_namesdemo.xls"}) {
    const std::string stream = [&] {
      auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath(fixture)));
      return file->entries[FindRootStream(*file, u"Workbook")].data;
    }();
    const std::size_t end = stream.find_last_not_of('\0') + 1;
    for (std::size_t cut = 0; cut < end; cut += 1 + cut / 40) {
      SCOPED_TRACE(std::string(fixture) + " cut at " + std::to_string(cut));
      WriteBytes(dir / "in.xls", WithStream(fixture, [&](std::string& data) { data.resize(cut); }));
      EXPECT_FALSE(Exercise(dir / "in.xls", dir / "out.xls"));
    }
  }
}

// Where the data of the first record of `type` begins in a stream, or npos.
std::size_t RecordDataAt(const std::string& stream, std::uint16_t type) {
  for (std::size_t pos = 0; pos + 4 <= stream.size(); pos += 4 + Le16(stream, pos + 2)) {
    if (Le16(stream, pos) == type) return pos + 4;
  }
  return std::string::npos;
}

// The open walks the shared strings and maps the sheets side by side; its refusal names
// the fault it meets first in the order of the stream's parts: the globals' own, then
// the strings', then the sheets' and their cells'.
TEST(XlsBadInput, ARefusalNamesTheFirstFaultOfTheStream) {
  test::TempDir dir;
  const auto tooManyStrings = [](std::string& data) {
    Put32(data, RecordDataAt(data, rt::kSst) + 4, 0x7FFFFFFF);
  };
  const auto sheetOffItsBof = [](std::string& data) {
    const std::size_t at = RecordDataAt(data, rt::kBoundSheet);
    Put32(data, at, Le32(data, at) + 1);
  };
  const auto cellCutShort = [](std::string& data) {  // a LABELSST read as a NUMBER
    Put16(data, RecordDataAt(data, rt::kLabelSst) - 4, rt::kNumber);
  };
  const auto encrypted = [](std::string& data) {  // DATEMODE turned into FILEPASS
    Put16(data, RecordDataAt(data, rt::kDateMode) - 4, rt::kFilePass);
  };
  struct Case {
    const char* what;
    std::vector<std::function<void(std::string&)>> changes;
    const char* reason;
  };
  const Case cases[] = {
      {"strings", {tooManyStrings}, "inconsistent globals record"},
      {"sheets", {sheetOffItsBof}, "a sheet position does not lead to its BOF"},
      {"strings and sheets", {sheetOffItsBof, tooManyStrings}, "inconsistent globals record"},
      {"cells", {cellCutShort}, "truncated cell record"},
      {"strings and cells", {cellCutShort, tooManyStrings}, "inconsistent globals record"},
      {"globals, strings and sheets",
       {sheetOffItsBof, tooManyStrings, encrypted},
       "encrypted workbook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "in.xls", WithStream("lo_cells.xls", [&](std::string& data) {
                 for (const auto& change : c.changes) change(data);
               }));
    const OpenResult opened = OpenXlsFile(dir / "in.xls");
    ASSERT_FALSE(opened.file);
    EXPECT_NE(opened.error.description.find(c.reason), std::string::npos)
        << opened.error.Describe();
  }
}

TEST(XlsBadInput, TruncatedFilesAndRandomDamage) {
  test::TempDir dir;
  std::mt19937 random(11);
  for (const char* fixture :
       {"xlwt_cells.xls", "lo_cells.xls", "gn_cells.xls", "excel_namesdemo.xls"}) {
    const std::string original = test::ReadBytes(test::FixturePath(fixture));
    const std::string firstCell = OpenXlsFile(test::FixturePath(fixture)).file->ReadCell(1, {0, 0});
    for (std::size_t cut = 0; cut < original.size(); cut += 211) {
      // Free sectors at the end may go without loss; then the cells read as before.
      WriteBytes(dir / "in.xls", original.substr(0, cut));
      if (auto file = OpenXlsFile(dir / "in.xls").file) {
        EXPECT_EQ(file->ReadCell(1, {0, 0}), firstCell) << fixture << " cut at " << cut;
      }
      (void)Exercise(dir / "in.xls", dir / "out.xls");
    }
    // Record lengths and bytes inside the stream set at random.
    for (int round = 0; round < 60; ++round) {
      WriteBytes(dir / "in.xls", WithStream(fixture, [&](std::string& data) {
                   std::size_t pos = 0, k = 0;
                   const std::size_t victim = random() % 200;
                   while (pos + 4 <= data.size()) {
                     const std::size_t length = Le16(data, pos + 2);
                     if (k++ == victim) {
                       Put16(data, pos + 2, static_cast<std::uint16_t>(random() % 64));
                       break;
                     }
                     pos += 4 + length;
                   }
                   for (int n = 0; n < 3; ++n)
                     data[random() % data.size()] = static_cast<char>(random());
                 }));
      (void)Exercise(dir / "in.xls", dir / "out.xls");
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook
