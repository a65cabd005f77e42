// The cells named at the open (a ReadHint) are read in the open's pass over the first
// sheet: every read, stored cell, write and save gives what it gives without the hint,
// and the sheet is inflated once for the open and the reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/XlsxWorkbook.h"
#include "workbook/xlsx/ZipArchive.h"

namespace tessaly::workbook {
namespace {

using testing::BuildZip;
using testing::FixtureEntries;
using testing::PackEntry;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using testing::XlsxFixture;

const std::string kSheet = "xl/worksheets/sheet1.xml";

// A package held in memory, read through a file that counts the bytes the reads of the
// first sheet's compressed data take (reads that lie in it: an entry's reader reads
// nothing else, the look for the central directory at the file's end reads past it).
class CountedPackage {
 public:
  explicit CountedPackage(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {
    auto zip = xlsx::ZipArchive::Open(File());
    if (!zip) return;
    for (const xlsx::ZipEntry& e : (*zip)->Entries())
      if (e.name == kSheet) {
        begin_ = e.dataOffset;
        end_ = e.dataOffset + e.compressedSize;
      }
    *read_ = 0;
  }
  ReadableFile File() const {
    return ReadableFile(bytes_->size(), [bytes = bytes_, read = read_, begin = begin_, end = end_](
                                            std::uint64_t offset, void* out, std::size_t n) {
      if (offset >= begin && offset + n <= end) *read += n;
      std::memcpy(out, bytes->data() + offset, n);
      return 0;
    });
  }
  std::uint64_t SheetSize() const { return end_ - begin_; }
  std::uint64_t SheetBytesRead() const { return *read_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<std::uint64_t> read_ = std::make_shared<std::uint64_t>(0);
  std::uint64_t begin_ = 0, end_ = 0;
};

// The open with the cells read (each read, kept as stored and written) reads the first
// sheet's data once, for one cell or several; without the hint the reads read it again.
TEST(XlsxOpenHint, TheSheetIsInflatedOnceForTheOpenAndTheReads) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> cells;
  } cases[] = {
      {"8000 rows, a middle cell", testing::LargeSheetPackage(false), {"B4000"}},
      {"8000 rows, cells in three rows",
       testing::LargeSheetPackage(false),
       {"C7999", "A2", "B4000"}},
      {"8000 rows and one more, a cell in the row left out between",
       testing::LargeSheetPackage(false, "<row r=\"8005\"><c r=\"A8005\"><v>5</v></c></row>"),
       {"A8005", "A8002", "B8000"}},
      {"a producer's 5000 rows", ReadBytes(XlsxFixture("large-openpyxl.xlsx")), {"D2500", "A2500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool hinted : {true, false}) {
      CountedPackage package(c.bytes);
      ASSERT_GT(package.SheetSize(), 0u);
      OpenResult opened = OpenXlsxFile(package.File(), hinted ? ReadHint{1, c.cells} : ReadHint{});
      ASSERT_TRUE(opened.file) << opened.error.Describe();
      EXPECT_EQ(package.SheetBytesRead(), package.SheetSize()) << "the open reads it whole";
      for (const std::string& position : c.cells) {
        const CellRef cell = *ParseCellAddress(position, kXlsxGrid);
        opened.file->ReadCell(1, cell);
        EXPECT_TRUE(opened.file->StoredCell(1, cell)) << position;
        EXPECT_TRUE(opened.file->WriteCell(1, cell, "新的")) << position;
      }
      if (hinted)
        EXPECT_EQ(package.SheetBytesRead(), package.SheetSize());
      else
        EXPECT_GT(package.SheetBytesRead(), package.SheetSize());
    }
  }
}

// What a workbook gives for each cell in turn: its value, its stored element (or why
// not), the outcome of writing a text into it; then the bytes of the file the writes save.
std::vector<std::string> Outcomes(WorkbookFile& file, const std::vector<std::string>& cells,
                                  const std::string& out) {
  std::vector<std::string> got;
  for (const std::string& position : cells) {
    const CellRef cell = *ParseCellAddress(position, kXlsxGrid);
    const std::string read = file.ReadCell(1, cell);
    const auto stored = file.StoredCell(1, cell);
    const Outcome written = file.WriteCell(1, cell, "2024/2/29");
    got.push_back(position + " read \"" + read + "\" stored " +
                  (stored ? "\"" + *stored + "\"" : "refused: " + stored.error().Describe()) +
                  " write " + (written ? "done" : "refused: " + written.error().Describe()));
  }
  const Outcome saved = file.SaveAs(out);
  got.push_back(saved ? ReadBytes(out) : "save refused: " + saved.error().Describe());
  return got;
}

// The package at `path` opened with and without the hint gives the same for every cell
// of `read`; the open fails the same way too.
void ExpectSameWithHint(const std::string& path, const std::vector<std::string>& hinted,
                        const std::vector<std::string>& read, const TempDir& dir) {
  auto plain = OpenXlsxFile(path);
  auto input = OpenWorkbookInput(path);
  ASSERT_TRUE(input);
  auto withHint = OpenXlsxFile(std::move(*input), ReadHint{1, hinted});
  ASSERT_EQ(static_cast<bool>(plain.file), static_cast<bool>(withHint.file));
  if (!plain.file) {
    EXPECT_EQ(plain.error.Describe(), withHint.error.Describe());
    return;
  }
  const std::string plainOut = dir / "plain.xlsx", hintedOut = dir / "hinted.xlsx";
  std::filesystem::remove(plainOut);
  std::filesystem::remove(hintedOut);
  const auto expected = Outcomes(*plain.file, read, plainOut);
  const auto got = Outcomes(*withHint.file, read, hintedOut);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], expected[i]);
  EXPECT_TRUE(got.back() == expected.back()) << "the saved files differ";
}

TEST(XlsxOpenHint, FixturesReadWriteAndSaveAsWithoutTheHint) {
  const struct {
    const char* file;
    std::vector<std::string> hinted;
    std::vector<std::string> read;  // hinted and other cells
  } cases[] = {
      // The first cell, a middle one, a missing one, one past the last row; one not hinted.
      {"hand.xlsx", {"A1", "B6", "B8", "C40"}, {"A1", "B6", "B8", "C40", "B3"}},
      {"prefixed.xlsx", {"B10", "B2"}, {"B2", "B10", "B4"}},
      // A shared formula's anchor and child, an array formula's anchor, a cell it covers
      // in its own row and one in the next; a later row.
      {"formulas.xlsx",
       {"C2", "D2", "E2", "C3", "D3", "B9"},
       {"C2", "D2", "E2", "C3", "D3", "E3", "B9"}},
      {"formulas.xlsx", {"E3", "B11"}, {"E3", "B11", "D2"}},
      // A merged range's top-left and covered cells, a table header and body cell.
      {"tables.xlsx", {"E2", "F3", "B2", "B3"}, {"E2", "F2", "F3", "B2", "B3"}},
      // A row left out, a cell left out of its row, a row with its own style.
      {"gaps.xlsx", {"B2", "A3", "B4", "C4", "B6"}, {"B2", "A3", "B4", "C4", "B6", "A6"}},
      {"libreoffice.xlsx", {"A2", "B5"}, {"A2", "B5", "B7"}},
      {"large-xlsxwriter.xlsx",
       {"A1", "C2500", "D2500", "B4999"},
       {"A1", "C2500", "D2500", "B4999", "A4000"}},
      {"large-gnumeric.xlsx", {"B2500", "A5001"}, {"B2500", "A5001", "C1"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectSameWithHint(XlsxFixture(c.file), c.hinted, c.read, dir);
  }
}

// Sheets laid out oddly or badly, whose walk to several cells could go where a scan to
// one of them alone does not: every set of two or three cells of a small grid hinted
// reads, stores and writes each cell as the open without the hint does.
TEST(XlsxOpenHint, OddSheetsReadAsWithoutTheHintForEverySetOfCells) {
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<cols><col min=\"2\" max=\"2\" style=\"1\"/></cols><sheetData>";
  const std::string tail = "</sheetData></worksheet>";
  const std::string sheets[] = {
      // Cells out of order after B2, in its row.
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c><c r=\"C2\"/><c "
      "r=\"A2\"/></row>"
      "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"C3\"><v>4</v></c></row>",
      // An array formula in row 1 covering cells of rows 2 and 3.
      "<row r=\"1\"><c r=\"A1\"><v>0</v></c><c r=\"B1\"><f t=\"array\" "
      "ref=\"B1:C3\">1</f><v>1</v></c>"
      "</row><row r=\"2\"><c r=\"B2\"><v>1</v></c></row><row r=\"3\"><c "
      "r=\"C3\"><v>1</v></c></row>",
      // A row start inside an attribute value, which a pass over the row stops at.
      "<row r=\"1\"><c r=\"A1\" x=\"<row r='9'>\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>3</v></c></row><row r=\"3\"><c r=\"B3\"><v>4</v></c></row>",
      // A comment in a row, rows and cells without `r`, a styled empty row.
      "<row r=\"1\"><!-- note --><c r=\"A1\"><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c>"
      "<c r=\"C2\"><v>4</v></c></row><row r=\"3\" s=\"2\" customFormat=\"1\"/>",
      // A row that never ends.
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"
      "<row r=\"3\"><c r=\"C3\"><v>3</v></c></row>",
      // A cell of another row, and a bad entity in a cell.
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>&bad;</t></is></c><c r=\"C2\"/></row>"
      "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>",
      // No rows at all.
      "",
  };
  const std::vector<std::string> grid = {"A1", "B1", "C1", "A2", "B2",
                                         "C2", "A3", "B3", "C3", "D9"};
  std::vector<std::vector<std::string>> sets;
  for (std::size_t i = 0; i < grid.size(); ++i)
    for (std::size_t j = i + 1; j < grid.size(); ++j) {
      sets.push_back({grid[i], grid[j]});
      for (std::size_t k = j + 1; k < grid.size(); ++k) sets.push_back({grid[k], grid[i], grid[j]});
    }
  TempDir dir;
  for (const std::string& rows : sheets) {
    SCOPED_TRACE(rows);
    std::vector<PackEntry> entries = FixtureEntries("hand.xlsx");
    for (PackEntry& e : entries)
      if (e.name == kSheet) e.content = head + rows + tail;
    const std::string path = WriteBytes(dir / "odd.xlsx", BuildZip(entries));
    for (const auto& hinted : sets) {
      std::string named;
      for (const std::string& cell : hinted) named += cell + " ";
      SCOPED_TRACE("hinted " + named);
      ExpectSameWithHint(path, hinted, grid, dir);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook
