// The written cells read by independent readers (openpyxl, LibreOffice), all files at
// once, and the formulas that depend on a written cell recalculated by LibreOffice.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/support/DependentFormulas.h"
#include "tests/support/TempDir.h"
#include "tests/xlsx/XlsxTestFiles.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {
namespace {

std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(XlsxOracle, IndependentReadersReadTheWrittenCells) {
  testing::TempDir dir;
  std::ofstream manifest(dir / "manifest.tsv", std::ios::binary);
  int n = 0;
  for (const testing::WriteCase& c : testing::WriteCases()) {
    const std::string out = dir / ("case" + std::to_string(n++) + ".xlsx");
    ASSERT_EQ(testing::RunWriteCase(c, out), "") << c.Label();
    manifest << out << '\t' << c.cell << '\t' << Hex(c.value) << '\t'
             << (c.kind == "date" ? "date" : "plain") << '\t'
             << (c.file == "strict.xlsx" ? "libreoffice" : "openpyxl,libreoffice") << '\n';
  }
  // Edits of a large sheet, saved by splicing its deflate stream.
  const std::string large =
      testing::WriteBytes(dir / "large.xlsx", testing::LargeSheetPackage(false));
  for (const auto& [cell, value] : std::vector<std::pair<std::string, std::string>>{
           {"A1", "首格"}, {"B4000", "middle & <more>"}, {"C8000", "last"}, {"A8001", "new row"}}) {
    const std::string out = dir / ("large-" + cell + ".xlsx");
    OpenResult opened = OpenXlsxFile(large);
    ASSERT_TRUE(opened.file &&
                opened.file->WriteCell(1, *ParseCellAddress(cell, kXlsxGrid), value) &&
                opened.file->SaveAs(out));
    manifest << out << '\t' << cell << '\t' << Hex(value) << "\tplain\topenpyxl,libreoffice\n";
  }
  // A table's header cell (its column renamed) and a merged range's top-left cell.
  for (const char* cell : {"A2", "E2"}) {
    const std::string out = dir / ("tables-" + std::string(cell) + ".xlsx");
    OpenResult opened = OpenXlsxFile(testing::XlsxFixture("tables.xlsx"));
    ASSERT_TRUE(opened.file &&
                opened.file->WriteCell(1, *ParseCellAddress(cell, kXlsxGrid), "Product & <Co>") &&
                opened.file->SaveAs(out));
    manifest << out << '\t' << cell << '\t' << Hex("Product & <Co>")
             << "\tplain\topenpyxl,libreoffice\n";
  }
  // Formulas on two sheets that depend on A2, read back recalculated.
  const struct {
    const char* text;
    const char* doubled;  // what A2*2 shows
  } entries[] = {{"new text", "#VALUE!"}, {"12.5", "25"}, {"", "0"}};
  for (const auto& e : entries) {
    const std::string out = dir / ("dependents" + std::to_string(n++) + ".xlsx");
    OpenResult opened = OpenXlsxFile(testing::XlsxFixture("dependents.xlsx"));
    ASSERT_TRUE(opened.file);
    ASSERT_TRUE(opened.file->WriteCell(1, *ParseCellAddress("A2", kXlsxGrid), e.text));
    ASSERT_TRUE(opened.file->SaveAs(out));
    manifest << out << "\tA2\t" << Hex(e.text) << "\tplain\topenpyxl,libreoffice\t"
             << testing::DependentsColumn(testing::DependentsOfA2(e.text, e.doubled)) << '\n';
  }
  manifest.close();
  const std::string command = "/usr/bin/python3 " + std::string(TESSALY_XLSX_ORACLE) + " " +
                              dir / "manifest.tsv" + " > " + dir / "oracle.txt" + " 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << testing::ReadBytes(dir / "oracle.txt");
}

// A package written with ZIP64 end records (more than 65535 entries), checked by
// Python's zipfile: every CRC, and the entry count.
TEST(XlsxOracle, Zip64PackageReadsInPythonZipfile) {
  testing::TempDir dir;
  std::vector<testing::PackEntry> entries = testing::FixtureEntries("hand.xlsx");
  for (int i = 0; i < 70000; ++i)
    entries.push_back({"extra/item" + std::to_string(i) + ".bin", "x", -1, true});
  OpenResult opened =
      OpenXlsxFile(testing::WriteBytes(dir / "many.xlsx", testing::BuildZip(entries)));
  ASSERT_TRUE(opened.file);
  ASSERT_TRUE(opened.file->WriteCell(1, CellRef{1, 1}, "many"));
  ASSERT_TRUE(opened.file->SaveAs(dir / "out.xlsx"));
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; assert len(z.infolist()) == int(sys.argv[2])\" " +
      dir / "out.xlsx" + " " + std::to_string(entries.size());
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tessaly::workbook
