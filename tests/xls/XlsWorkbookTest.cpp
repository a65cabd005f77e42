/*
 * Drives xls workbooks through opening, reading, writing and saving, and then opens the saved file
 * again to see what really reached it. Read tests compare fixture cells, sheet names and sheet
 * kinds with fixed expectations. The broad write tests take a snapshot of the cells before an
 * edit, apply the same edit to that snapshot and compare it with one taken from the reopened file,
 * which shows both the new value and that its neighbours survived. Sheets are numbered from 1 by
 * tab position, while rows and columns inside a CellRef count from 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TestFiles.h"
#include "XlsEditCases.h"
#include "platform/FileOps.h"
#include "tests/support/CellSnapshot.h"
#include "workbook/xls/XlsWorkbook.h"

namespace tessaly::workbook {
namespace {

using xls::test::FixturePath;
using xls::test::TempDir;

// Drops the error half of the result, so a failed open shows up here as a null pointer that the
// caller has to assert on.
std::unique_ptr<WorkbookFile> OpenFixture(const std::string& name) {
  return OpenXlsFile(FixturePath(name)).file;
}

// Dereferences the parse result unchecked, so the address must be valid and inside the xls grid,
// which ends at IV65536. Lower case and dollar signs are accepted, as in "$b$101".
CellRef At(const std::string& address) { return *ParseCellAddress(address, kXlsGrid); }

TEST(XlsRead, CellsOfEveryKindReadAsText) {
  struct Case {
    const char* fixture;
    int sheet;
    const char* cell;
    const char* text;
  };
  // Besides stored values, the table pins down what reads as empty text: a blank cell (C3), a
  // missing one (A9), a sheet number past the last (3 in a workbook of two sheets) and a chart
  // sheet.
  const Case cases[] = {
      {"xlwt_cells.xls", 1, "A1", "hello"},
      {"xlwt_cells.xls", 1, "B1", "3.25"},
      {"xlwt_cells.xls", 1, "C1", "42"},
      {"xlwt_cells.xls", 1, "D1", "2024/3/1"},
      {"xlwt_cells.xls", 1, "E1", "2024/3/1 13:05:09"},
      {"xlwt_cells.xls", 1, "F1", "True"},
      {"xlwt_cells.xls", 1, "H1", "中文字符"},
      {"xlwt_cells.xls", 1, "C2", "3"},
      {"xlwt_cells.xls", 1, "E2", "5"},
      {"xlwt_cells.xls", 1, "C3", ""},
      {"xlwt_cells.xls", 1, "A4", "007"},
      {"xlwt_cells.xls", 1, "B4", "1E+20"},
      {"xlwt_cells.xls", 1, "A10", "row ten"},
      {"xlwt_cells.xls", 1, "C41", "row 41"},
      {"xlwt_cells.xls", 1, "$b$101", "7"},
      {"xlwt_cells.xls", 1, "A9", ""},
      {"xlwt_cells.xls", 2, "A1", "other sheet"},
      {"xlwt_cells.xls", 2, "B2", "99"},
      {"xlwt_cells.xls", 3, "A1", ""},
      {"xlwt_bigsst.xls", 1, "A1500", "unique string number 01499"},
      {"xlwt_bigsst.xls", 1, "B1234", "汉字串1233"},
      {"lo_cells.xls", 1, "C1", "2024/3/1"},
      {"lo_cells.xls", 1, "F1", "#DIV/0!"},
      {"lo_cells.xls", 1, "G1", "中文"},
      {"lo_cells.xls", 1, "D2", "2"},
      {"lo_cells.xls", 1, "B8", "80"},
      {"lo_rows.xls", 1, "A299", "line 299 text"},
      {"gn_cells.xls", 1, "E1", "abcd"},
      {"gn_cells.xls", 1, "A1", "hello"},
      {"gn_xlwt.xls", 1, "E2", "5"},
      {"excel_namesdemo.xls", 1, "A12", "42"},
      {"excel_namesdemo.xls", 3, "B1", "Jan"},
      {"excel_namesdemo.xls", 3, "F10", "512"},
      {"excel_namesdemo.xls", 4, "A1", "42"},
      {"mini_over_cutoff.xls", 1, "B1", "3.25"},
      {"chart_first.xls", 1, "A1", ""},
      {"chart_first.xls", 2, "A1", "other sheet"},
      {"big_v4.xls", 1, "A1", "hello"},
      {"chart_embedded.xls", 1, "A1", "hello"},
      {"chart_embedded.xls", 1, "B2", "2"},
      {"norow_cells.xls", 1, "C2", "3"},
      {"norow_cells.xls", 1, "B101", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.sheet) + " " + c.cell);
    auto file = OpenFixture(c.fixture);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->ReadCell(c.sheet, At(c.cell)), c.text);
  }
}

TEST(XlsRead, RefusesWhatCannotBeOpened) {
  // The list mixes workbooks of kinds that are refused with a file that is no workbook and a path
  // that does not exist; each must give a null file together with a description of the error.
  for (const char* name :
       {"refuse_filepass.xls", "refuse_biff5_book.xls", "refuse_biff5_workbook.xls",
        "refuse_both_streams.xls", "README.md", "no_such_file.xls"}) {
    SCOPED_TRACE(name);
    const OpenResult result = OpenXlsFile(FixturePath(name));
    EXPECT_FALSE(result.file);
    EXPECT_FALSE(result.error.description.empty());
  }
}

TEST(XlsRead, SheetNamesAndKindsFromBoundSheets) {
  using Kind = SheetKind;
  const struct {
    const char* fixture;
    std::vector<std::pair<std::string, Kind>> sheets;
  } cases[] = {
      {"xlwt_cells.xls", {{"First", Kind::Worksheet}, {"Second", Kind::Worksheet}}},
      {"chart_first.xls", {{"First", Kind::Chart}, {"Second", Kind::Worksheet}}},
      {"excel_namesdemo.xls",
       {{"Sheet1", Kind::Worksheet},
        {"Sheet2", Kind::Worksheet},
        {"Sheet3", Kind::Worksheet},
        {"Seamus O'Reilly", Kind::Worksheet}}},
  };
  for (const auto& c : cases) {
    auto file = OpenFixture(c.fixture);
    ASSERT_TRUE(file) << c.fixture;
    std::vector<std::pair<std::string, Kind>> sheets;
    for (const SheetInfo& sheet : file->Sheets()) sheets.emplace_back(sheet.name, sheet.kind);
    // Comparing whole vectors checks the number and the tab order of the sheets as well as their
    // names and kinds.
    EXPECT_EQ(sheets, c.sheets) << c.fixture;
  }
}

TEST(XlsRead, AWorksheetWhoseWsBoolSaysDialogIsADialogSheet) {
  std::string bytes = testing::ReadBytes(FixturePath("xlwt_cells.xls"));
  // The second sheet's WSBOOL record (type 0x0081, two bytes of data): fDialog set.
  const std::string wsBool("\x81\x00\x02\x00", 4);
  // The pattern is the record header, type and then length, both little-endian. It is built with
  // an explicit length of 4 because the literal contains zero bytes, at which a plain C string
  // would end.
  const std::size_t first = bytes.find(wsBool);
  // Should the first search fail, npos + 1 wraps to 0 and this search fails as well, so the one
  // assertion below covers both.
  const std::size_t second = bytes.find(wsBool, first + 1);
  ASSERT_NE(second, std::string::npos);
  // The data starts right after the four header bytes, and the OR leaves the other flags of that
  // byte as they were.
  bytes[second + 4] = static_cast<char>(bytes[second + 4] | 0x10);
  TempDir dir;
  auto file = OpenXlsFile(testing::WriteBytes(dir / "dialog.xls", bytes)).file;
  ASSERT_TRUE(file);
  const std::vector<SheetInfo> sheets = file->Sheets();
  ASSERT_EQ(sheets.size(), 2u);
  // The untouched first sheet must stay a worksheet, which shows that the flag is read for each
  // sheet by itself.
  EXPECT_EQ(sheets[0].kind, SheetKind::Worksheet);
  EXPECT_EQ(sheets[1].kind, SheetKind::Dialog);
}

TEST(XlsWrite, ChartSheetFirstTakesNothing) {
  auto file = OpenFixture("chart_first.xls");
  ASSERT_TRUE(file);
  // The chart sheet counts as a tab, so the worksheet behind it is number 2.
  EXPECT_EQ(file->SheetCount(), 2);
  EXPECT_FALSE(file->WriteCell(1, At("A1"), "x"));
  EXPECT_TRUE(file->WriteCell(2, At("A1"), "x"));
}

TEST(XlsWrite, CellsThatCannotBeWritten) {
  struct Case {
    const char* fixture;
    const char* cell;
  };
  for (const Case& c : {Case{"lo_cells.xls", "B3"},  // shared-formula anchor
                        Case{"lo_cells.xls", "D2"},  // array formula range
                        Case{"lo_cells.xls", "E2"}, Case{"gn_cells.xls", "D2"},
                        Case{"xlwt_merged.xls", "C2"},  // covered cells of the merged B2:C3
                        Case{"xlwt_merged.xls", "B3"}, Case{"xlwt_merged.xls", "C3"}}) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.cell);
    auto file = OpenFixture(c.fixture);
    ASSERT_TRUE(file);
    // Read before the attempt, so that the last check can tell a clean refusal from one that
    // changed the cell on the way.
    const std::string before = file->ReadCell(1, At(c.cell));
    EXPECT_FALSE(file->WriteCell(1, At(c.cell), "x"));
    EXPECT_EQ(file->ReadCell(1, At(c.cell)), before);
  }
  auto file = OpenFixture("xlwt_cells.xls");
  ASSERT_TRUE(file);
  // A cell holds at most 32,767 characters: one more is refused, and exactly that many are
  // accepted two lines down. The bytes FF FE in between cannot occur in UTF-8. The accepted writes
  // use the same open file, so a refusal must leave it usable.
  EXPECT_FALSE(file->WriteCell(1, At("A1"), std::string(32768, 'x')));
  EXPECT_FALSE(file->WriteCell(1, At("A1"), "\xff\xfe"));
  EXPECT_TRUE(file->WriteCell(1, At("A1"), std::string(32767, 'x')));
  EXPECT_TRUE(file->WriteCell(1, At("B5"), "shared formula member"));
  auto merged = OpenFixture("xlwt_merged.xls");
  ASSERT_TRUE(merged);
  // The top-left cell holds the value of a merged range, so B2 takes text while the covered cells
  // tried above do not.
  EXPECT_TRUE(merged->WriteCell(1, At("B2"), "top-left of a merged range"));
}

// What a written cell reads back as, and that nothing else of the workbook changed.
using Snapshot = testing::CellSnapshot;
Snapshot TakeSnapshot(WorkbookFile& file) { return testing::TakeCellSnapshot(file); }

TEST(XlsWrite, EditMatrixReadsBackWithEverythingElseKept) {
  TempDir dir;
  for (const xls::test::EditCase& edit : xls::test::EditMatrix()) {
    SCOPED_TRACE(edit.Name());
    auto original = OpenFixture(edit.fixture);
    ASSERT_TRUE(original);
    // Has to be taken before the write, since it stands for the old workbook to which the one edit
    // is then applied by hand.
    Snapshot expected = TakeSnapshot(*original);
    ASSERT_TRUE(original->WriteCell(1, At(edit.cell), edit.text));
    // Checked once before saving and again after reopening, which tells an error in the pending
    // edit from one in the written file.
    EXPECT_EQ(original->ReadCell(1, At(edit.cell)), edit.text);
    const std::string path = dir / (edit.OutputName());
    ASSERT_TRUE(original->SaveAs(path));
    auto written = OpenXlsFile(path).file;
    ASSERT_TRUE(written);
    EXPECT_EQ(written->ReadCell(1, At(edit.cell)), edit.text);
    const CellRef cell = At(edit.cell);
    if (edit.text.empty()) {
      // Empty cells have no entry in a snapshot, so clearing a cell means removing its key rather
      // than storing an empty string.
      expected.erase({1, cell.row, cell.column});
    } else {
      expected[{1, cell.row, cell.column}] = edit.text;
    }
    // The snapshot is compared only for targets in rows 0 to 109 and columns 0 to 8. D70 is row
    // 69, column 3 and takes part; IV1 is column 255 and is checked by its read-back alone.
    if (cell.row < 110 && cell.column < 9) {
      EXPECT_EQ(TakeSnapshot(*written), expected);
    }
  }
}

// Several cells, on the first sheet, a later one or both, written before one save.
TEST(XlsWrite, SeveralCellsInOneSaveKeepEveryOtherCell) {
  struct Edit {
    int sheet;
    const char* cell;
    std::string text;
  };
  // Some cases edit a later sheet before an earlier one, where the second edit can move the
  // records of the sheet already changed. Clearing the missing A6 must work too.
  const struct {
    const char* fixture;
    std::vector<Edit> edits;
  } cases[] = {
      {"xlwt_cells.xls", {{1, "A1", "新的"}, {1, "C1", "7"}}},
      {"xlwt_cells.xls", {{2, "A1", "第二页"}, {2, "B10", "x"}, {2, "D70", "12.5"}}},
      {"xlwt_cells.xls", {{1, "C2", "中"}, {2, "A6", ""}, {1, "A6", "新行"}}},
      {"lo_cells.xls", {{1, "A1", "a"}, {1, "A100", "b"}, {2, "A1", "c"}}},
      {"gn_cells.xls", {{2, "A1", "x"}, {1, "A65536", "y"}}},
      {"xlwt_bigsst.xls", {{2, "A1", "尾"}, {1, "A2", "新的共享字符串"}, {1, "C1600", "z"}}},
  };
  TempDir dir;
  // Numbers the output files: several cases share a fixture, and a save onto an existing file is
  // refused.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " case " + std::to_string(n));
    auto file = OpenFixture(c.fixture);
    ASSERT_TRUE(file);
    Snapshot expected = TakeSnapshot(*file);
    for (const Edit& edit : c.edits) {
      ASSERT_TRUE(file->WriteCell(edit.sheet, At(edit.cell), edit.text)) << edit.cell;
      const CellRef cell = At(edit.cell);
      // Erasing is harmless when the key is absent, so it needs no range check. A written text is
      // entered only inside the compared rows and columns: A100 (row 99) is, C1600 (row 1599) is
      // not.
      if (edit.text.empty()) {
        expected.erase({edit.sheet, cell.row, cell.column});
      } else if (cell.row < 110 && cell.column < 9) {
        expected[{edit.sheet, cell.row, cell.column}] = edit.text;
      }
    }
    const std::string path = dir / ("several" + std::to_string(n++) + ".xls");
    ASSERT_TRUE(file->SaveAs(path));
    auto written = OpenXlsFile(path).file;
    ASSERT_TRUE(written);
    for (const Edit& edit : c.edits)
      EXPECT_EQ(written->ReadCell(edit.sheet, At(edit.cell)), edit.text) << edit.cell;
    EXPECT_EQ(TakeSnapshot(*written), expected);
  }
}

TEST(XlsWrite, TypedEntries) {
  struct Case {
    const char* cell;
    const char* text;
    const char* readBack;
  };
  // These read back from the open workbook without a save, and the entry keeps its typed form:
  // "1e5" does not come back as 100000.
  const Case cases[] = {
      {"D1", "2024/5/6", "2024/5/6"},  // a date cell keeps dates
      {"A4", "100", "100"},            // a Text-format cell keeps the text
      {"A1", "=A2", "=A2"},            // never a formula
      {"A1", "1e5", "1e5"},           {"A1", "-0.5", "-0.5"},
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
  // Rows 39 and 40 fall into the same 32-row block (rows 32 to 63), so the second edit has to work
  // with what the first one and its save left behind. The second file must then hold both texts.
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
    // The sheets on either side of the edited one are compared with the still open workbook, as
    // the new cell shifts the records that follow it.
    EXPECT_EQ(written->ReadCell(1, At("A1")), file->ReadCell(1, At("A1")));
    EXPECT_EQ(written->ReadCell(sheet + 1, At("A1")), file->ReadCell(sheet + 1, At("A1")));
  }
}

TEST(XlsWrite, FailedWriteLeavesNothing) {
  TempDir dir;
  // The file is written in many pieces: each call fails in turn until none is left.
  bool saved = false;
  // The limit of 200 keeps the loop finite if no save ever succeeds; the check after the loop then
  // reports it.
  for (long call = 1; call <= 200 && !saved; ++call) {
    SCOPED_TRACE(call);
    auto file = OpenFixture("xlwt_cells.xls");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->WriteCell(1, At("A1"), "changed"));
    // Armed after opening and editing, so that the fault hits the save. Odd call numbers fail with
    // ENOSPC and even ones with EIO.
    platform::fault::FailAtCall(call, call % 2 ? ENOSPC : EIO);
    saved = static_cast<bool>(file->SaveAs(dir / "out.xls"));
    // Disarmed before anything else runs, or a fault that was not reached could strike the next
    // round's open.
    platform::fault::Reset();
    if (!saved) {
      // The next round also relies on this, because it saves to the same path and an existing file
      // would be refused.
      EXPECT_FALSE(std::filesystem::exists(dir / "out.xls"));
    }
  }
  // Success means that the save made fewer calls than the number armed, so each of its calls had
  // failed once in an earlier round.
  EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace tessaly::workbook
