// Reading cells of producer and hand-made packages.
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {
namespace {

using testing::XlsxFixture;

// Sheet numbers count from 1 in the order of the workbook's sheets, and the cell is an address as
// a user may type it, with "$" signs or small letters.
struct ReadCase {
  const char* file;
  int sheet;
  const char* cell;
  const char* expected;
};

// Reads one cell per case and compares its text. An empty text is the answer for several different
// states: an empty or missing cell, a formula without a cached value, a sheet that has no cells
// and a sheet number out of range. ReadCell does not tell them apart.
TEST(XlsxRead, ValuesAsText) {
  // The expected text follows how the producer stored and formatted the cell, so the same address
  // can differ between files: B5 is "1" where the boolean was written as a number and "True" where
  // it was written as a boolean.
  const ReadCase cases[] = {
      // shared strings, data descriptors, booleans written as numbers, a custom date format
      {"libreoffice.xlsx", 1, "A1", "kind"},
      {"libreoffice.xlsx", 1, "B2", "hello"},
      {"libreoffice.xlsx", 1, "B3", "42.5"},
      {"libreoffice.xlsx", 1, "B4", "2024/1/15"},
      {"libreoffice.xlsx", 1, "B5", "1"},
      {"libreoffice.xlsx", 1, "B6", "85"},
      {"libreoffice.xlsx", 1, "B7", ""},
      {"libreoffice.xlsx", 1, "B8", ""},
      {"libreoffice.xlsx", 1, "B9", "#N/A"},
      {"libreoffice.xlsx", 2, "A1", "other sheet"},
      // inline strings, absolute targets, a formula without cached value
      {"openpyxl.xlsx", 1, "B2", "hello"},
      {"openpyxl.xlsx", 1, "B4", "2024/1/15"},
      {"openpyxl.xlsx", 1, "B5", "True"},
      {"openpyxl.xlsx", 1, "B6", ""},
      {"openpyxl.xlsx", 1, "B9", "#N/A"},
      {"openpyxl.xlsx", 2, "A1", "other sheet"},
      // indented XML, column styles
      {"gnumeric.xlsx", 1, "B2", "hello"},
      {"gnumeric.xlsx", 1, "B4", "2024/1/15"},
      {"gnumeric.xlsx", 1, "B5", "True"},
      {"gnumeric.xlsx", 1, "B9", "#N/A"},
      {"xlsxwriter.xlsx", 1, "B3", "42.5"},
      {"xlsxwriter.xlsx", 1, "B6", "85"},
      {"xlsxwriter.xlsx", 1, "B10", "rich text"},
      // rich text with a phonetic run, strict namespaces, prefixed sheet XML
      {"hand.xlsx", 1, "B2", "hello"},
      {"hand.xlsx", 1, "B10", "rich text"},
      {"hand.xlsx", 1, "$b$4", "2024/1/15"},
      {"hand.xlsx", 1, "B5", "True"},
      {"strict.xlsx", 1, "B2", "hello"},
      {"strict.xlsx", 1, "B4", "2024/1/15"},
      {"strict.xlsx", 2, "A1", "other sheet"},
      {"prefixed.xlsx", 1, "B10", "rich text"},
      {"prefixed.xlsx", 1, "B9", "#N/A"},
      {"date1904.xlsx", 1, "B4", "2024/1/15"},
      {"hiddenfirst.xlsx", 1, "B2", "hello"},
      // an ISO date cell, a formula's string result, exponent form, an error, all past
      // a stale dimension
      {"hand.xlsx", 1, "A11", "2024/3/1 12:30:00"},
      {"hand.xlsx", 1, "B11", "Abc & d"},
      {"hand.xlsx", 1, "C11", "1E+16"},
      {"hand.xlsx", 1, "D11", "#DIV/0!"},
      {"prefixed.xlsx", 1, "A11", "2024/3/1 12:30:00"},
      {"zip64.xlsx", 1, "B10", "rich text"},
      // a chart sheet first has no cells; the worksheet after it does
      {"chartfirst.xlsx", 1, "B2", ""},
      {"chartfirst.xlsx", 2, "B2", "hello"},
      {"macrofirst.xlsm", 1, "B2", ""},
      {"macrofirst.xlsm", 2, "B2", "hello"},
      {"macro.xlsm", 1, "B10", "rich text"},
      // a cell missing from its row, a missing row, rows after gaps
      {"gaps.xlsx", 1, "B2", ""},
      {"gaps.xlsx", 1, "C2", "7"},
      {"gaps.xlsx", 1, "A3", ""},
      {"gaps.xlsx", 1, "A4", "4"},
      {"gaps.xlsx", 1, "B6", "6"},
      {"gaps.xlsx", 1, "A1000", ""},
      {"formulas.xlsx", 1, "D2", "85"},
      {"formulas.xlsx", 1, "E3", "3"},
      // sheets out of range
      {"hand.xlsx", 0, "B2", ""},
      {"hand.xlsx", 3, "B2", ""},
  };
  for (const ReadCase& c : cases) {
    // The loop shares its assertions among all cases, so the trace is what names the file and cell
    // in a failure.
    SCOPED_TRACE(std::string(c.file) + " " + c.cell);
    OpenResult opened = OpenXlsxFile(XlsxFixture(c.file));
    // This has to be fatal because the file is dereferenced below. It leaves the whole test, so
    // the cases after a file that does not open are not run.
    ASSERT_TRUE(opened.file) << opened.error.Describe();
    const auto cell = ParseCellAddress(c.cell, kXlsxGrid);
    ASSERT_TRUE(cell);
    EXPECT_EQ(opened.file->ReadCell(c.sheet, *cell), c.expected);
  }
}

// A chart sheet counts like a worksheet: chartfirst.xlsx has one of each and still gives 2. If it
// were left out, the numbers of the sheets after it would shift.
TEST(XlsxRead, SheetCountsFollowTabOrder) {
  for (const char* file : {"libreoffice.xlsx", "openpyxl.xlsx", "gnumeric.xlsx", "xlsxwriter.xlsx",
                           "chartfirst.xlsx", "strict.xlsx"}) {
    OpenResult opened = OpenXlsxFile(XlsxFixture(file));
    ASSERT_TRUE(opened.file) << file << ": " << opened.error.Describe();
    EXPECT_EQ(opened.file->SheetCount(), 2) << file;
  }
}

// Names and kinds are compared as an ordered list, so a sheet in the wrong place fails as well as
// one of the wrong kind. The chart and macro sheets stand first in their files, which shows that
// they keep their place before the worksheet.
TEST(XlsxRead, SheetNamesAndKindsFollowTheRelationships) {
  using Kind = SheetKind;
  const struct {
    const char* file;
    std::vector<std::pair<std::string, Kind>> sheets;
  } cases[] = {
      {"libreoffice.xlsx", {{"First", Kind::Worksheet}, {"Second", Kind::Worksheet}}},
      {"strict.xlsx", {{"S1", Kind::Worksheet}, {"S2", Kind::Worksheet}}},
      {"chartfirst.xlsx", {{"S1", Kind::Chart}, {"S2", Kind::Worksheet}}},
      {"macrofirst.xlsm", {{"S1", Kind::Macro}, {"S2", Kind::Worksheet}}},
  };
  for (const auto& c : cases) {
    OpenResult opened = OpenXlsxFile(XlsxFixture(c.file));
    ASSERT_TRUE(opened.file) << c.file << ": " << opened.error.Describe();
    std::vector<std::pair<std::string, Kind>> sheets;
    for (const SheetInfo& sheet : opened.file->Sheets())
      sheets.emplace_back(sheet.name, sheet.kind);
    EXPECT_EQ(sheets, c.sheets) << c.file;
  }
}

// Changes one relationship type in a worksheet-only package and leaves the sheet part itself
// alone. The part still holds a worksheet, so the Dialog kind can come only from the relationship.
TEST(XlsxRead, ADialogSheetIsNoWorksheet) {
  testing::TempDir dir;
  std::vector<testing::PackEntry> entries = testing::FixtureEntries("libreoffice.xlsx");
  for (testing::PackEntry& entry : entries) {
    if (entry.name != "xl/_rels/workbook.xml.rels") continue;
    // The second sheet's relationship made a dialog sheet's.
    const std::string worksheet = "relationships/worksheet\" Target=\"worksheets/sheet2.xml";
    const std::size_t at = entry.content.find(worksheet);
    // The search text expects Type directly before Target, as the fixture has them. If that ever
    // changes, the test stops here and prints the part, where replace would throw on a position
    // that was not found.
    ASSERT_NE(at, std::string::npos) << entry.content;
    // Only the first 23 characters of the match, "relationships/worksheet", are replaced. The rest
    // of the match, with the target, stays, so the relationship still leads to sheet2.xml.
    entry.content.replace(at, std::string("relationships/worksheet").size(),
                          "relationships/dialogsheet");
  }
  const std::string path = testing::WriteBytes(dir / "dialog.xlsx", testing::BuildZip(entries));
  OpenResult opened = OpenXlsxFile(path);
  ASSERT_TRUE(opened.file) << opened.error.Describe();
  const std::vector<SheetInfo> sheets = opened.file->Sheets();
  // Fatal, since the two lines below index the list. It also shows that a dialog sheet is listed
  // and not dropped.
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].kind, SheetKind::Worksheet);
  EXPECT_EQ(sheets[1].kind, SheetKind::Dialog);
}

}  // namespace
}  // namespace tessaly::workbook
