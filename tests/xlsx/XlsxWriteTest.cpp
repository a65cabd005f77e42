// Writing cells: the table of producer x cell kind x text, each read back by our own
// reader with the package's other entries compared byte for byte, and the rules for
// styles, formulas, new cells and rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/CellSnapshot.h"
#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {
namespace {

using testing::ReadPackage;
using testing::TempDir;
using testing::WriteBytes;
using testing::XlsxFixture;

CellRef At(const char* address) { return *ParseCellAddress(address, kXlsxGrid); }

std::string SheetXml(const std::string& path) {
  return ReadPackage(path)["xl/worksheets/sheet1.xml"].content;
}

// Saves `file` with `text` written at `cell`; the new sheet XML, or "" when not written.
std::string EditedSheet(const TempDir& dir, const char* file, const char* cell,
                        const std::string& text) {
  OpenResult opened = OpenXlsxFile(XlsxFixture(file));
  const std::string out = dir / (std::string("edited-") + file);
  if (!opened.file || !opened.file->WriteCell(1, At(cell), text) || !opened.file->SaveAs(out))
    return "";
  return SheetXml(out);
}

TEST(XlsxWrite, CaseTableReadsBackWithOtherEntriesUnchanged) {
  TempDir dir;
  int n = 0;
  for (const testing::WriteCase& c : testing::WriteCases()) {
    const std::string failures =
        testing::RunWriteCase(c, dir / ("case" + std::to_string(n++) + ".xlsx"));
    EXPECT_EQ(failures, "") << c.Label();
  }
}

TEST(XlsxWrite, StoredFormsOfTheTypingRule) {
  TempDir dir;
  struct Case {
    const char* cell;
    std::string text;
    const char* expected;  // the new cell element
  };
  const Case cases[] = {
      {"B3", "100", "<c r=\"B3\"><v>100</v></c>"},
      {"B3", "-2.5E-05", "<c r=\"B3\"><v>-2.5e-05</v></c>"},
      {"B3", "2.5e-05",
       "<c r=\"B3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">2.5e-05</t></is></c>"},
      {"B4", "2024/2/29", "<c r=\"B4\" s=\"1\"><v>45351</v></c>"},
      {"B4", "2024/2/29 6:00:00", "<c r=\"B4\" s=\"1\"><v>45351.25</v></c>"},
      {"B3", "=B2", "<c r=\"B3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">=B2</t></is></c>"},
      {"B7", "", "<c r=\"B7\" s=\"3\"/>"},
      {"B7", "100",
       "<c r=\"B7\" s=\"3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">100</t></is></c>"},
      {"B2", "a&b<c>\r_x0041_\x01",
       "<c r=\"B2\" t=\"inlineStr\"><is><t "
       "xml:space=\"preserve\">a&amp;b&lt;c&gt;_x000D__x005F_x0041__x0001_</t></is></c>"},
      {"B6", "1", "<c r=\"B6\"><v>1</v></c>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string xml = EditedSheet(dir, "hand.xlsx", c.cell, c.text);
    EXPECT_NE(xml.find(c.expected), std::string::npos) << xml.substr(0, 2000);
    std::filesystem::remove(dir / "edited-hand.xlsx");
  }
}

TEST(XlsxWrite, NewCellsAndRowsGoInOrderWithPrefixSpansAndDimension) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* cell;
    std::vector<const char*> expected;  // in this order in the sheet
  };
  const Case cases[] = {
      // a cell missing from its row, between two cells; spans widened
      {"gaps.xlsx",
       "B2",
       {"<row r=\"2\" spans=\"1:2\">", "<c r=\"A2\"", "<c r=\"B2\" t=\"inlineStr\">",
        "<c r=\"C2\">"}},
      // a missing row between two rows; the row's custom style is not borrowed from elsewhere
      {"gaps.xlsx",
       "D3",
       {"<dimension ref=\"A1:D6\"/>", "</row><row r=\"3\"><c r=\"D3\" t=\"inlineStr\">",
        "<row r=\"4\""}},
      // a row's own style carries to a new cell in it
      {"gaps.xlsx",
       "C4",
       {"<row r=\"4\" spans=\"1:3\" s=\"1\" customFormat=\"1\"><c r=\"A4\"><v>4</v></c><c r=\"C4\" "
        "s=\"1\""}},
      // after the last row, widening the dimension
      {"gaps.xlsx",
       "A20",
       {"<row r=\"6\"", "<row r=\"20\"><c r=\"A20\"", "</sheetData>",
        "<dimension ref=\"A1:C20\"/>"}},
      {"prefixed.xlsx",
       "C12",
       {"<x:row r=\"12\"><x:c r=\"C12\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\">"}},
      {"prefixed.xlsx",
       "C2",
       {"<x:c r=\"B2\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"C2\" t=\"inlineStr\"><x:is><x:t"}},
      // gnumeric's whole-sheet column style goes to a new cell
      {"gnumeric.xlsx", "B8", {"<c r=\"B8\" s=\"1\" t=\"inlineStr\">"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.cell);
    const std::string xml = EditedSheet(dir, c.file, c.cell, "new");
    std::size_t at = 0;
    for (const char* piece : c.expected) {
      if (std::string_view(piece).starts_with("<dimension")) {
        EXPECT_NE(xml.find(piece), std::string::npos) << piece;
        continue;
      }
      const std::size_t found = xml.find(piece, at);
      ASSERT_NE(found, std::string::npos) << piece << "\n" << xml.substr(0, 3000);
      at = found;
    }
    std::filesystem::remove(dir / (std::string("edited-") + c.file));
  }
}

TEST(XlsxWrite, FormulaCellDropsCalcChainWithItsRelationshipAndOverride) {
  TempDir dir;
  OpenResult opened = OpenXlsxFile(XlsxFixture("formulas.xlsx"));
  ASSERT_TRUE(opened.file);
  ASSERT_TRUE(opened.file->WriteCell(1, At("B6"), "plain"));
  ASSERT_TRUE(opened.file->SaveAs(dir / "out.xlsx"));
  auto package = ReadPackage(dir / "out.xlsx");
  EXPECT_EQ(package.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(package["xl/_rels/workbook.xml.rels"].content.find("calcChain"), std::string::npos);
  EXPECT_EQ(package["[Content_Types].xml"].content.find("calcChain"), std::string::npos);
  EXPECT_NE(package["[Content_Types].xml"].content.find("sharedStrings.xml"), std::string::npos);
  EXPECT_EQ(package["xl/worksheets/sheet1.xml"].content.find("B3*2"), std::string::npos);

  // A plain cell written keeps the calculation chain.
  OpenResult again = OpenXlsxFile(XlsxFixture("formulas.xlsx"));
  ASSERT_TRUE(again.file->WriteCell(1, At("A2"), "plain"));
  ASSERT_TRUE(again.file->SaveAs(dir / "plain.xlsx"));
  EXPECT_EQ(ReadPackage(dir / "plain.xlsx").count("xl/calcChain.xml"), 1u);
}

// hand.xlsx (no formulas, no calcPr) with its first sheet replaced by rows of padding
// and, when `formulaAt` is set, a formula whose tag begins that many bytes into the part.
std::string HandPackageWithSheet(std::size_t formulaAt) {
  const std::string head =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
  const std::string formula = "</t></is></c><c r=\"B1\"><f>A2*2</f><v>2</v></c></row>";
  const std::string tail = "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData></worksheet>";
  std::string sheet;
  if (formulaAt == 0) {
    sheet = head + std::string(70000, 'p') + "</t></is></c></row>" + tail;
  } else {
    const std::size_t padding =
        formulaAt - head.size() - std::string("</t></is></c><c r=\"B1\">").size();
    sheet = head + std::string(padding, 'p') + formula + tail;
  }
  std::vector<testing::PackEntry> entries = testing::FixtureEntries("hand.xlsx");
  for (testing::PackEntry& e : entries)
    if (e.name == "xl/worksheets/sheet1.xml") e.content = sheet;
  return testing::BuildZip(entries);
}

TEST(XlsxWrite, AWorkbookWithFormulasAsksForFullCalculationOnLoad) {
  TempDir dir;
  const auto workbookPart = [&](const std::string& path) {
    return ReadPackage(path)["xl/workbook.xml"];
  };
  // Producers' files with formulas: a calculation chain, calcPr of LibreOffice, of xlsxwriter.
  for (const char* file : {"formulas.xlsx", "libreoffice.xlsx", "xlsxwriter.xlsx", "strict.xlsx"}) {
    SCOPED_TRACE(file);
    ASSERT_NE(EditedSheet(dir, file, "B2", "new"), "");
    const std::string after = workbookPart(dir / (std::string("edited-") + file)).content;
    EXPECT_NE(after.find("fullCalcOnLoad=\"1\""), std::string::npos);
    EXPECT_EQ(after.find("fullCalcOnLoad=\"1\""), after.rfind("fullCalcOnLoad"));
  }
  // Without formulas the workbook part stays as it was, byte for byte.
  ASSERT_NE(EditedSheet(dir, "namespace.xlsx", "A2", "new"), "");
  EXPECT_EQ(workbookPart(dir / "edited-namespace.xlsx").raw,
            workbookPart(XlsxFixture("namespace.xlsx")).raw);
  // The scan finds a formula tag cut by the end of a 64 KiB piece of the inflated part.
  for (std::size_t at : {std::size_t{0}, std::size_t{65533}, std::size_t{65534}, std::size_t{65535},
                         std::size_t{65536}, std::size_t{65537}}) {
    SCOPED_TRACE(at);
    const std::string name = "cut" + std::to_string(at);
    OpenResult opened = OpenXlsxFile(WriteBytes(dir / (name + ".xlsx"), HandPackageWithSheet(at)));
    ASSERT_TRUE(opened.file);
    ASSERT_TRUE(opened.file->WriteCell(1, At("A2"), "5"));
    ASSERT_TRUE(opened.file->SaveAs(dir / (name + "-out.xlsx")));
    const std::string after = workbookPart(dir / (name + "-out.xlsx")).content;
    EXPECT_EQ(after.find("<calcPr fullCalcOnLoad=\"1\"/></workbook>") != std::string::npos,
              at != 0);
  }
}

TEST(XlsxWrite, TableHeadersNameTheirColumnsAndCoveredCellsTakeNothing) {
  // tables.xlsx: "Sales" A2:C5 (Name, Qty, Price); "Stock" A8:B10, whose columns a
  // formula names; E2:F3 merged.
  const struct {
    const char* cell;
    const char* text;
    bool written;
    const char* salesColumns;  // the Sales table part's column names afterwards
  } cases[] = {
      {"A2", "Product & <Co> \"x\"", true,
       "<tableColumn id=\"1\" name=\"Product &amp; &lt;Co&gt; &quot;x&quot;\"/><tableColumn "
       "id=\"2\" name=\"Qty\"/>"},
      {"C2", "NAME", false, ""},  // Excel keeps names unique whatever their case
      {"A2", "NAME", true,
       "<tableColumn id=\"1\" name=\"NAME\"/>"},  // its own name in other letters
      {"B2", "", false, ""},                      // a header holds a text
      {"B2", "12", false, ""},                    // a number is no name
      {"A8", "Thing", false, ""},                 // SUM(Stock[Count]) would lose its column
      {"B3", "", true, "<tableColumn id=\"2\" name=\"Qty\"/>"},  // the body needs nothing else
      {"F2", "x", false, ""},                                    // covered cells of E2:F3
      {"E3", "x", false, ""},
      {"E2", "new", true, "<tableColumn id=\"1\" name=\"Name\"/>"},  // its top-left cell
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " <- " + c.text);
    OpenResult opened = OpenXlsxFile(XlsxFixture("tables.xlsx"));
    ASSERT_TRUE(opened.file);
    const Outcome written = opened.file->WriteCell(1, At(c.cell), c.text);
    ASSERT_EQ(static_cast<bool>(written), c.written) << (written ? "" : written.error().Describe());
    if (!c.written) {
      EXPECT_EQ(written.error().code, ErrorCode::CannotWrite);
      continue;
    }
    const std::string out = dir / ("tables" + std::to_string(n++) + ".xlsx");
    ASSERT_TRUE(opened.file->SaveAs(out));
    auto package = ReadPackage(out);
    EXPECT_NE(package["xl/tables/table1.xml"].content.find(c.salesColumns), std::string::npos)
        << package["xl/tables/table1.xml"].content;
    const auto original = ReadPackage(XlsxFixture("tables.xlsx"));
    EXPECT_EQ(package["xl/tables/table2.xml"].raw, original.at("xl/tables/table2.xml").raw);
    OpenResult again = OpenXlsxFile(out);
    ASSERT_TRUE(again.file);
    EXPECT_EQ(again.file->ReadCell(1, At(c.cell)), c.text);
  }
  // Putting a header cell back as it was stored gives its column the name back.
  OpenResult original = OpenXlsxFile(XlsxFixture("tables.xlsx"));
  ASSERT_TRUE(original.file);
  const auto stored = original.file->StoredCell(1, At("A2"));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(original.file->WriteCell(1, At("A2"), "Product"));
  ASSERT_TRUE(original.file->SaveAs(dir / "renamed.xlsx"));
  OpenResult renamed = OpenXlsxFile(dir / "renamed.xlsx");
  ASSERT_TRUE(renamed.file && renamed.file->RestoreCell(1, At("A2"), *stored));
  ASSERT_TRUE(renamed.file->SaveAs(dir / "restored.xlsx"));
  EXPECT_NE(
      ReadPackage(dir / "restored.xlsx")["xl/tables/table1.xml"].content.find("name=\"Name\""),
      std::string::npos);
}

TEST(XlsxWrite, CellsThatCannotBeWritten) {
  struct Case {
    const char* file;
    int sheet;
    const char* cell;
    std::string text;
  };
  const Case cases[] = {
      {"formulas.xlsx", 1, "C2", "x"},    // shared-formula anchor
      {"formulas.xlsx", 1, "D2", "x"},    // array formula anchor
      {"formulas.xlsx", 1, "E3", "x"},    // inside the array formula's range
      {"formulas.xlsx", 1, "E2", ""},     // inside it, even to clear it
      {"chartfirst.xlsx", 1, "A1", "x"},  // a chart sheet has no cells
      {"macrofirst.xlsm", 1, "B2", "x"},  // nor has an Excel 4 macro sheet here
      {"hand.xlsx", 3, "A1", "x"},        // no such sheet
      {"hand.xlsx", 1, "B2", std::string(32768, 'x')},
      {"hand.xlsx", 1, "B2", "\xff\xfe"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.cell);
    OpenResult opened = OpenXlsxFile(XlsxFixture(c.file));
    ASSERT_TRUE(opened.file);
    EXPECT_FALSE(opened.file->WriteCell(c.sheet, At(c.cell), c.text));
  }
  // A member of a shared formula can be written, and so can a cell beside the array.
  OpenResult opened = OpenXlsxFile(XlsxFixture("formulas.xlsx"));
  EXPECT_TRUE(opened.file->WriteCell(1, At("C3"), "x"));
  EXPECT_TRUE(opened.file->WriteCell(1, At("F2"), "x"));
  EXPECT_TRUE(opened.file->WriteCell(1, At("D4"), "x"));
}

TEST(XlsxWrite, SeveralEditsAndUnchangedSaveIsAnExactCopy) {
  TempDir dir;
  OpenResult opened = OpenXlsxFile(XlsxFixture("libreoffice.xlsx"));
  ASSERT_TRUE(opened.file->SaveAs(dir / "copy.xlsx"));
  EXPECT_EQ(testing::ReadBytes(dir / "copy.xlsx"),
            testing::ReadBytes(XlsxFixture("libreoffice.xlsx")));

  ASSERT_TRUE(opened.file->WriteCell(1, At("Z9"), "last"));
  ASSERT_TRUE(opened.file->WriteCell(1, At("A1"), "first"));
  ASSERT_TRUE(opened.file->WriteCell(1, At("C5"), "12.5"));
  ASSERT_TRUE(opened.file->WriteCell(2, At("B1"), "second sheet"));
  EXPECT_EQ(opened.file->ReadCell(1, At("C5")), "12.5");
  ASSERT_TRUE(opened.file->SaveAs(dir / "edited.xlsx"));
  OpenResult reopened = OpenXlsxFile(dir / "edited.xlsx");
  ASSERT_TRUE(reopened.file);
  EXPECT_EQ(reopened.file->ReadCell(1, At("Z9")), "last");
  EXPECT_EQ(reopened.file->ReadCell(1, At("A1")), "first");
  EXPECT_EQ(reopened.file->ReadCell(1, At("C5")), "12.5");
  EXPECT_EQ(reopened.file->ReadCell(1, At("B2")), "hello");
  EXPECT_EQ(reopened.file->ReadCell(2, At("B1")), "second sheet");
  EXPECT_EQ(reopened.file->ReadCell(2, At("A1")), "other sheet");
  // The save never replaces a file.
  EXPECT_FALSE(opened.file->SaveAs(dir / "edited.xlsx"));
}

// Several cells, on the first sheet, a later one or both, written before one save.
TEST(XlsxWrite, SeveralCellsInOneSaveKeepEveryOtherCell) {
  struct Edit {
    int sheet;
    const char* cell;
    std::string text;
  };
  const struct {
    const char* fixture;
    std::vector<Edit> edits;
  } cases[] = {
      {"libreoffice.xlsx", {{1, "A1", "新的"}, {1, "C5", "7"}}},
      {"libreoffice.xlsx", {{2, "A1", "第二页"}, {2, "B9", "x"}, {2, "A3", "12.5"}}},
      {"hand.xlsx", {{1, "B2", "中"}, {2, "A1", ""}, {1, "H40", "新行"}}},
      {"openpyxl.xlsx", {{2, "C3", "a"}, {1, "A1", "b"}, {1, "A2", "c"}}},
      {"strict.xlsx", {{1, "A1", "x"}, {2, "B2", "y"}}},
      {"prefixed.xlsx", {{2, "A1", "p"}, {2, "A2", "q"}, {1, "D4", "r"}}},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " case " + std::to_string(n));
    OpenResult opened = OpenXlsxFile(XlsxFixture(c.fixture));
    ASSERT_TRUE(opened.file) << opened.error.Describe();
    testing::CellSnapshot expected = testing::TakeCellSnapshot(*opened.file, 50, 9);
    for (const Edit& edit : c.edits) {
      ASSERT_TRUE(opened.file->WriteCell(edit.sheet, At(edit.cell), edit.text)) << edit.cell;
      const CellRef cell = At(edit.cell);
      if (edit.text.empty()) {
        expected.erase({edit.sheet, cell.row, cell.column});
      } else {
        expected[{edit.sheet, cell.row, cell.column}] = edit.text;
      }
    }
    const std::string path = dir / ("several" + std::to_string(n++) + ".xlsx");
    ASSERT_TRUE(opened.file->SaveAs(path));
    OpenResult written = OpenXlsxFile(path);
    ASSERT_TRUE(written.file) << written.error.Describe();
    for (const Edit& edit : c.edits)
      EXPECT_EQ(written.file->ReadCell(edit.sheet, At(edit.cell)), edit.text) << edit.cell;
    EXPECT_EQ(testing::TakeCellSnapshot(*written.file, 50, 9), expected);
  }
}

TEST(XlsxWrite, PackageOfMoreThan65535EntriesKeepsZip64Records) {
  TempDir dir;
  std::vector<testing::PackEntry> entries = testing::FixtureEntries("hand.xlsx");
  for (int i = 0; i < 70000; ++i)
    entries.push_back({"extra/item" + std::to_string(i) + ".bin", "x", -1, true});
  const std::string path = WriteBytes(dir / "many.xlsx", testing::BuildZip(entries));
  OpenResult opened = OpenXlsxFile(path);
  ASSERT_TRUE(opened.file) << opened.error.Describe();
  ASSERT_TRUE(opened.file->WriteCell(1, At("B2"), "many"));
  ASSERT_TRUE(opened.file->SaveAs(dir / "out.xlsx"));
  const auto written = ReadPackage(dir / "out.xlsx");
  EXPECT_EQ(written.size(), entries.size());
  EXPECT_EQ(written.at("extra/item69999.bin").content, "x");
  EXPECT_EQ(OpenXlsxFile(dir / "out.xlsx").file->ReadCell(1, At("B2")), "many");
}

}  // namespace
}  // namespace tessaly::workbook
