// The check of a written sheet part: what it lets pass from the part read, and what it
// refuses in the rows the splice wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/xlsx/SheetCheck.h"

namespace tessaly::workbook::xlsx {
namespace {

std::string Sheet(const std::string& rows) {
  return "<worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

TEST(XlsxSheetCheck, CellsNamedForAnotherRowPassOnlyWhereTheSpliceDidNotWrite) {
  const std::string misnamed =
      "<row r=\"3\"><c r=\"A4\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\"><v>3</v></c></row>";
  struct Case {
    const char* what;
    std::string sheet;
    std::vector<std::uint32_t> writtenRows;
    bool passes;
  };
  const Case cases[] = {
      {"misnamed cell in a row passed through", Sheet(misnamed), {0}, true},
      {"misnamed cell in a written row", Sheet(misnamed), {2}, false},
      {"columns going back in a row passed through",
       Sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"),
       {},
       false},
      {"rows going back", Sheet("<row r=\"2\"/><row r=\"1\"/>"), {}, false},
  };
  for (const Case& c : cases) {
    SheetChecker checker(c.writtenRows);
    EXPECT_EQ(checker.Feed(c.sheet) && checker.Finish(), c.passes) << c.what;
  }
}

}  // namespace
}  // namespace tessaly::workbook::xlsx
