// The edit matrix read back by xlrd, LibreOffice and gnumeric (one call of each for
// all files), with the formulas that depend on the edited cell showing fresh results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TestFiles.h"
#include "XlsEditCases.h"
#include "workbook/xls/XlsWorkbook.h"

namespace tessaly::workbook {
namespace {

using xls::test::FixturePath;

TEST(XlsOracle, EditMatrixReadsBackInOtherReaders) {
  xls::test::TempDir dir;
  const std::string manifest = dir / "manifest.tsv";
  std::ofstream out(manifest);
  for (const xls::test::EditCase& edit : xls::test::EditMatrix()) {
    auto file = OpenXlsFile(FixturePath(edit.fixture)).file;
    ASSERT_TRUE(file) << edit.Name();
    const CellRef cell = *ParseCellAddress(edit.cell, kXlsGrid);
    ASSERT_TRUE(file->WriteCell(1, cell, edit.text)) << edit.Name();
    const std::string path = dir / (edit.OutputName());
    ASSERT_TRUE(file->SaveAs(path)) << edit.Name();
    // xlrd cannot read 4096-byte sectors: those files are compared with a 512-byte-sector
    // file holding the same Workbook stream.
    const std::string original = edit.fixture == "big_v4.xls"            ? "xlwt_cells.xls"
                                 : edit.fixture == "vba_storages_v4.xls" ? "vba_storages.xls"
                                                                         : edit.fixture;
    const char* kind = edit.textKind == "number"  ? "number"
                       : edit.textKind == "empty" ? "empty"
                                                  : "text";
    out << path << '\t' << FixturePath(original) << '\t' << cell.row << '\t' << cell.column << '\t'
        << kind << '\t' << edit.text << '\t' << testing::DependentsColumn(edit.dependents) << '\n';
  }
  out.close();
  const std::string command =
      std::string("/usr/bin/python3 ") + TESSALY_XLS_ORACLE_DIR + "/xls_oracle.py " + manifest;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tessaly::workbook
