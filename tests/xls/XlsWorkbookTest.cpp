#include "workbook/xls/XlsWorkbook.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <map>

#include "TestFiles.h"
#include "XlsEditCases.h"
#include "platform/FileOps.h"

namespace tessaly::workbook {
namespace {

using xls::test::FixturePath;
using xls::test::TempDir;

std::unique_ptr<WorkbookFile> OpenFixture(const std::string& name) {
  return OpenXlsFile(FixturePath(name)).file;
}

CellRef At(const std::string& address) { return *ParseCellAddress(address, kXlsGrid); }

TEST(XlsRead, CellsOfEveryKindReadAsText) {
  struct Case {
    const char* fixture;
    int sheet;
    const char* cell;
    const char* text;
  };
  const Case cases[] = {
      {"xlwt_cells.xls", 1, "A1", "hello"},        {"xlwt_cells.xls", 1, "B1", "3.25"},
      {"xlwt_cells.xls", 1, "C1", "42"},           {"xlwt_cells.xls", 1, "D1", "2024/3/1"},
      {"xlwt_cells.xls", 1, "E1", "2024/3/1 13:05:09"}, {"xlwt_cells.xls", 1, "F1", "True"},
      {"xlwt_cells.xls", 1, "H1", "中文字符"},      {"xlwt_cells.xls", 1, "C2", "3"},
      {"xlwt_cells.xls", 1, "E2", "5"},            {"xlwt_cells.xls", 1, "C3", ""},
      {"xlwt_cells.xls", 1, "A4", "007"},          {"xlwt_cells.xls", 1, "B4", "1E+20"},
      {"xlwt_cells.xls", 1, "A10", "row ten"},     {"xlwt_cells.xls", 1, "C41", "row 41"},
      {"xlwt_cells.xls", 1, "$b$101", "7"},        {"xlwt_cells.xls", 1, "A9", ""},
      {"xlwt_cells.xls", 2, "A1", "other sheet"},  {"xlwt_cells.xls", 2, "B2", "99"},
      {"xlwt_cells.xls", 3, "A1", ""},
      {"xlwt_bigsst.xls", 1, "A1500", "unique string number 01499"},
      {"xlwt_bigsst.xls", 1, "B1234", "汉字串1233"},
      {"lo_cells.xls", 1, "C1", "2024/3/1"},       {"lo_cells.xls", 1, "F1", "#DIV/0!"},
      {"lo_cells.xls", 1, "G1", "中文"},           {"lo_cells.xls", 1, "D2", "2"},
      {"lo_cells.xls", 1, "B8", "80"},             {"lo_rows.xls", 1, "A299", "line 299 text"},
      {"gn_cells.xls", 1, "E1", "abcd"},           {"gn_cells.xls", 1, "A1", "hello"},
      {"gn_xlwt.xls", 1, "E2", "5"},               {"excel_namesdemo.xls", 1, "A12", "42"},
      {"excel_namesdemo.xls", 3, "B1", "Jan"},     {"excel_namesdemo.xls", 3, "F10", "512"},
      {"excel_namesdemo.xls", 4, "A1", "42"},      {"mini_over_cutoff.xls", 1, "B1", "3.25"},
      {"chart_first.xls", 1, "A1", ""},            {"chart_first.xls", 2, "A1", "other sheet"},
      {"big_v4.xls", 1, "A1", "hello"},
      {"chart_embedded.xls", 1, "A1", "hello"},    {"chart_embedded.xls", 1, "B2", "2"},
      {"norow_cells.xls", 1, "C2", "3"},           {"norow_cells.xls", 1, "B101", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.sheet) + " " + c.cell);
    auto file = OpenFixture(c.fixture);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadCell(c.sheet, At(c.cell)), c.text);
  }
}

TEST(XlsRead, RefusesWhatCannotBeOpened) {
  for (const char* name : {"refuse_filepass.xls", "refuse_biff5_book.xls", "refuse_biff5_workbook.xls",
                           "refuse_both_streams.xls", "README.md", "no_such_file.xls"}) {
    SCOPED_TRACE(name);
    const OpenResult result = OpenXlsFile(FixturePath(name));
    EXPECT_FALSE(result.file);
    EXPECT_FALSE(result.error.description.empty());
  }
}

TEST(XlsWrite, ChartSheetFirstTakesNothing) {
  auto file = OpenFixture("chart_first.xls");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->SheetCount(), 2);
  EXPECT_FALSE(file->WriteCell(1, At("A1"), "x"));
  EXPECT_TRUE(file->WriteCell(2, At("A1"), "x"));
}

TEST(XlsWrite, CellsThatCannotBeWritten) {
  struct Case {
    const char* fixture;
    const char* cell;
  };
  for (const Case& c : {Case{"lo_cells.xls", "B3"},   // shared-formula anchor
                        Case{"lo_cells.xls", "D2"},   // array formula range
                        Case{"lo_cells.xls", "E2"},
                        Case{"gn_cells.xls", "D2"}}) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.cell);
    auto file = OpenFixture(c.fixture);
    ASSERT_TRUE(file);
    const std::string before = file->ReadCell(1, At(c.cell));
    EXPECT_FALSE(file->WriteCell(1, At(c.cell), "x"));
    EXPECT_EQ(file->ReadCell(1, At(c.cell)), before);
  }
  auto file = OpenFixture("xlwt_cells.xls");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->WriteCell(1, At("A1"), std::string(32768, 'x')));
  EXPECT_FALSE(file->WriteCell(1, At("A1"), "\xff\xfe"));
  EXPECT_TRUE(file->WriteCell(1, At("A1"), std::string(32767, 'x')));
  EXPECT_TRUE(file->WriteCell(1, At("B5"), "shared formula member"));
}

// What a written cell reads back as, and that nothing else of the workbook changed.
using Snapshot = std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::string>;
Snapshot TakeSnapshot(WorkbookFile& file) {
  Snapshot cells;
  for (int sheet = 1; sheet <= file.SheetCount(); ++sheet) {
    for (std::uint32_t row = 0; row < 110; ++row) {
      for (std::uint32_t column = 0; column < 9; ++column) {
        std::string text = file.ReadCell(sheet, {row, column});
        if (!text.empty()) cells[{sheet, row, column}] = std::move(text);
      }
    }
  }
  return cells;
}

TEST(XlsWrite, EditMatrixReadsBackWithEverythingElseKept) {
  TempDir dir;
  for (const xls::test::EditCase& edit : xls::test::EditMatrix()) {
    SCOPED_TRACE(edit.Name());
    auto original = OpenFixture(edit.fixture);
    ASSERT_TRUE(original);
    Snapshot expected = TakeSnapshot(*original);
    ASSERT_TRUE(original->WriteCell(1, At(edit.cell), edit.text));
    EXPECT_EQ(original->ReadCell(1, At(edit.cell)), edit.text);
    const std::string path = dir / (edit.OutputName());
    ASSERT_TRUE(original->SaveAs(path));
    auto written = OpenXlsFile(path).file;
    ASSERT_TRUE(written);
    EXPECT_EQ(written->ReadCell(1, At(edit.cell)), edit.text);
    const CellRef cell = At(edit.cell);
    if (edit.text.empty()) {
      expected.erase({1, cell.row, cell.column});
    } else {
      expected[{1, cell.row, cell.column}] = edit.text;
    }
    if (cell.row < 110 && cell.column < 9) {
      EXPECT_EQ(TakeSnapshot(*written), expected);
    }
  }
}

TEST(XlsWrite, TypedEntries) {
  struct Case {
    const char* cell;
    const char* text;
    const char* readBack;
  };
  const Case cases[] = {
      {"D1", "2024/5/6", "2024/5/6"},  // a date cell keeps dates
      {"A4", "100", "100"},            // a Text-format cell keeps the text
      {"A1", "=A2", "=A2"},            // never a formula
      {"A1", "1e5", "1e5"},
      {"A1", "-0.5", "-0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto file = OpenFixture("xlwt_cells.xls");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->WriteCell(1, At(c.cell), c.text));
    EXPECT_EQ(file->ReadCell(1, At(c.cell)), c.readBack);
  }
}

TEST(XlsWrite, TwoEditsAndTwoSaves) {
  TempDir dir;
  auto file = OpenFixture("gn_cells.xls");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->WriteCell(1, At("A40"), "first"));
  ASSERT_TRUE(file->SaveAs(dir / "one.xls"));
  ASSERT_TRUE(file->WriteCell(1, At("A41"), "second"));
  ASSERT_TRUE(file->SaveAs(dir / "two.xls"));
  auto two = OpenXlsFile(dir / "two.xls").file;
  ASSERT_TRUE(two);
  EXPECT_EQ(two->ReadCell(1, At("A40")), "first");
  EXPECT_EQ(two->ReadCell(1, At("A41")), "second");
  EXPECT_FALSE(file->SaveAs(dir / "two.xls"));  // never over an existing file
}

// Writing into a later sheet: the empty sheet of the Excel sample gets its first row block
// with a DBCELL (it has an INDEX), gnumeric's second sheet a new row in its block.
TEST(XlsWrite, FirstCellOfAnEmptySheet) {
  TempDir dir;
  for (const char* fixture : {"excel_namesdemo.xls", "gn_cells.xls"}) {
    SCOPED_TRACE(fixture);
    auto file = OpenFixture(fixture);
    ASSERT_TRUE(file);
    const int sheet = 2;
    ASSERT_TRUE(file->WriteCell(sheet, At("C7"), "first"));
    const std::string path = dir / (std::string("empty_") + fixture);
    ASSERT_TRUE(file->SaveAs(path));
    auto written = OpenXlsFile(path).file;
    ASSERT_TRUE(written);
    EXPECT_EQ(written->ReadCell(sheet, At("C7")), "first");
    EXPECT_EQ(written->ReadCell(1, At("A1")), file->ReadCell(1, At("A1")));
    EXPECT_EQ(written->ReadCell(sheet + 1, At("A1")), file->ReadCell(sheet + 1, At("A1")));
  }
}

TEST(XlsWrite, FailedWriteLeavesNothing) {
  TempDir dir;
  // The file is written in many pieces: each call fails in turn until none is left.
  bool saved = false;
  for (long call = 1; call <= 200 && !saved; ++call) {
    SCOPED_TRACE(call);
    auto file = OpenFixture("xlwt_cells.xls");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->WriteCell(1, At("A1"), "changed"));
    platform::fault::FailAtCall(call, call % 2 ? ENOSPC : EIO);
    saved = static_cast<bool>(file->SaveAs(dir / "out.xls"));
    platform::fault::Reset();
    if (!saved) {
      EXPECT_FALSE(std::filesystem::exists(dir / "out.xls"));
    }
  }
  EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace tessaly::workbook
