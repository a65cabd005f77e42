/*
 * Checks the conversion between cell address text and zero-based row and column numbers, in both
 * directions. A table pairs each text with a grid size and the position it must give, or with no
 * value where parsing must refuse it. A second test formats parsed positions and expects the
 * starting text back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "workbook/core/CellAddress.h"

namespace tessaly::workbook {
namespace {

// An empty expected means the text must be refused for that grid; "XFD1" is valid in kXlsxGrid and
// refused in kXlsGrid.
struct AddressCase {
  std::string text;
  GridSize grid;
  std::optional<CellRef> expected;
};

TEST(CellAddress, ParsesPositionsInsideTheGridAndRejectsTheRest) {
  // CellRef takes the row first, then the column, both from zero. Letters count in base 26 with A
  // as 1: "aa10" gives 1*26+1 = 27, so column 26, and row 9.
  const AddressCase cases[] = {
      {"A1", kXlsxGrid, CellRef{0, 0}},
      {"A2", kXlsGrid, CellRef{1, 0}},
      {"$B$3", kXlsGrid, CellRef{2, 1}},
      {"$b3", kXlsGrid, CellRef{2, 1}},
      {"b$3", kXlsGrid, CellRef{2, 1}},
      {"aa10", kXlsxGrid, CellRef{9, 26}},
      {"Z1", kXlsxGrid, CellRef{0, 25}},
      {"AZ1", kXlsxGrid, CellRef{0, 51}},
      {"XFD1048576", kXlsxGrid, CellRef{1048575, 16383}},
      {"xfd1048576", kXlsxGrid, CellRef{1048575, 16383}},
      {"XFE1", kXlsxGrid, std::nullopt},
      {"A1048577", kXlsxGrid, std::nullopt},
      {"IV65536", kXlsGrid, CellRef{65535, 255}},
      {"IW1", kXlsGrid, std::nullopt},
      {"A65537", kXlsGrid, std::nullopt},
      {"XFD1", kXlsGrid, std::nullopt},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", kXlsxGrid, std::nullopt},
      {"A99999999999999999999999", kXlsxGrid, std::nullopt},
      {"", kXlsxGrid, std::nullopt},
      {"A", kXlsxGrid, std::nullopt},
      {"1", kXlsxGrid, std::nullopt},
      {"A0", kXlsxGrid, std::nullopt},
      {"A01", kXlsxGrid, std::nullopt},
      {" A1", kXlsxGrid, std::nullopt},
      {"A1 ", kXlsxGrid, std::nullopt},
      {"A1:B2", kXlsxGrid, std::nullopt},
      {"Sheet1!A1", kXlsxGrid, std::nullopt},
      {"$$A1", kXlsxGrid, std::nullopt},
      {"A$$1", kXlsxGrid, std::nullopt},
      {"A1$", kXlsxGrid, std::nullopt},
      {"R1C1", kXlsxGrid, std::nullopt},
      {"-A1", kXlsxGrid, std::nullopt},
      {"Ａ1", kXlsxGrid, std::nullopt},  // full-width letter
      {std::string("A1\0", 3), kXlsxGrid, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCellAddress(c.text, c.grid), c.expected) << '"' << c.text << '"';
  }
}

TEST(CellAddress, FormatsWhatItParses) {
  // Upper case and no dollar signs, because "$b3" and "B3" parse to the same position and the
  // original spelling cannot come back.
  const std::string texts[] = {"A1", "Z9", "AA10", "AZ100", "ZZ1", "AAA1", "IV65536", "XFD1048576"};
  for (const auto& text : texts) {
    const auto ref = ParseCellAddress(text, kXlsxGrid);
    ASSERT_TRUE(ref) << text;
    EXPECT_EQ(FormatCellAddress(*ref), text);
  }
}

}  // namespace
}  // namespace tessaly::workbook
