/*
 * Builds cell records byte by byte and checks what CellSpanOf and ReadCellValue make of them. A
 * table pairs record lists with the kind, text or number expected, and one loop puts each list
 * through both functions; a second test expects no span from records of the wrong length.
 */
#include <gtest/gtest.h>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/CellValues.h"

namespace tessaly::workbook::xls {
namespace {

// Takes ints because a list of char would reject 0xFF as narrowing where char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Row 0, column 1, XF 15, then the record's own part.
std::string Cell(const std::string& rest) { return Bytes({0, 0, 1, 0, 15, 0}) + rest; }

// The low two bits are flags: 2 marks an integer, 1 a division by 100. So (1234 << 2) | 3 is 4939,
// stored as 4B 13 00 00, and reads as 12.34.
std::string Rk(std::uint32_t value) {
  std::string data;
  Append32(data, value);
  return data;
}

// With FF FF as its last two bytes, the result's first byte picks the kind (0 string, 1 boolean, 2
// error, 3 empty) and its third holds the boolean or error code; otherwise all eight bytes are a
// double.
std::string FormulaResult(std::initializer_list<int> result) {
  return Cell(Bytes(result) + std::string(8, '\0'));  // flags, chn, cce 0
}

TEST(CellValues, EveryKindOfRecord) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    CellValue::Kind kind;
    std::string text;
    double number;
  };
  std::string strings[] = {
      Cell(Bytes({3, 0, 0, 'a', 'b', 'c'})),               // LABEL, 8-bit
      Cell(Bytes({2, 0, 1, 0x2D, 0x4E, 0x87, 0x65})),      // LABEL, UTF-16 中文
      Cell(Bytes({2, 0, 8, 1, 0, 'h', 'i', 0, 0, 1, 0})),  // RSTRING with one run
      Cell(Bytes({1, 0})),                                 // BOOLERR true
      Cell(Bytes({0x2A, 1})),                              // BOOLERR #N/A
      Cell(Rk((2 << 2) | 2)),                              // RK integer 2
      Cell(Rk((1234 << 2) | 3)),                           // RK integer / 100
      Cell(Rk(0x3FF00000)),                                // RK double 1.0
      FormulaResult({1, 0, 1, 0, 0, 0, 0xFF, 0xFF}),       // formula: boolean
      FormulaResult({2, 0, 7, 0, 0, 0, 0xFF, 0xFF}),       // formula: #DIV/0!
      FormulaResult({3, 0, 0, 0, 0, 0, 0xFF, 0xFF}),       // formula: empty string
      FormulaResult({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}),       // formula: string follows
      Bytes({3, 0, 0, 'x', 'y', 'z'}),                     // its STRING
      FormulaResult({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}),       // formula: 1.5
  };
  // Entries pick payloads by index, so one inserted midway shifts the rest. Payload 11 serves
  // twice: its text comes from a later STRING, and without one the cell is Empty.
  const Case cases[] = {
      {"LABEL", {{rt::kLabel, strings[0]}}, CellValue::Kind::Text, "abc", 0},
      {"LABEL wide", {{rt::kLabel, strings[1]}}, CellValue::Kind::Text, "中文", 0},
      {"RSTRING", {{rt::kRString, strings[2]}}, CellValue::Kind::Text, "hi", 0},
      {"BOOLERR bool", {{rt::kBoolErr, strings[3]}}, CellValue::Kind::Boolean, "", 0},
      {"BOOLERR error", {{rt::kBoolErr, strings[4]}}, CellValue::Kind::Error, "#N/A", 0},
      {"RK int", {{rt::kRk, strings[5]}}, CellValue::Kind::Number, "", 2},
      {"RK int/100", {{rt::kRk, strings[6]}}, CellValue::Kind::Number, "", 12.34},
      {"RK double", {{rt::kRk, strings[7]}}, CellValue::Kind::Number, "", 1},
      {"FORMULA bool", {{rt::kFormula, strings[8]}}, CellValue::Kind::Boolean, "", 0},
      {"FORMULA error", {{rt::kFormula, strings[9]}}, CellValue::Kind::Error, "#DIV/0!", 0},
      {"FORMULA empty", {{rt::kFormula, strings[10]}}, CellValue::Kind::Text, "", 0},
      {"FORMULA string past SHRFMLA",
       {{rt::kFormula, strings[11]},
        {rt::kShrFmla, std::string_view()},
        {rt::kString, strings[12]}},
       CellValue::Kind::Text,
       "xyz",
       0},
      {"FORMULA string missing",
       {{rt::kFormula, strings[11]}, {rt::kRk, strings[5]}},
       CellValue::Kind::Empty,
       "",
       0},
      {"FORMULA number", {{rt::kFormula, strings[13]}}, CellValue::Kind::Number, "", 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CellSpanOf(c.records[0]));
    const CellValue value = ReadCellValue(c.records, 0, 1, nullptr);
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.text, c.text);
    if (c.kind == CellValue::Kind::Number) {
      EXPECT_DOUBLE_EQ(value.number, c.number);
    }
    if (c.kind == CellValue::Kind::Boolean) {
      EXPECT_TRUE(value.boolean);
    }
  }
}

TEST(CellValues, TruncatedRecordsHaveNoSpan) {
  for (std::uint16_t type : {rt::kNumber, rt::kRk, rt::kLabelSst, rt::kFormula, rt::kBoolErr,
                             rt::kMulRk, rt::kMulBlank}) {
    SCOPED_TRACE(type);
    // The explicit length is needed because the literal starts with a NUL; the six bytes end after
    // XF 15 (octal 17).
    EXPECT_FALSE(CellSpanOf({type, std::string_view("\0\0\1\0\17\0", 6)}));
  }
  // A MUL record whose last column does not match its length.
  const std::string mulBlank = Bytes({0, 0, 1, 0, 15, 0, 15, 0, 9, 0});
  // Ten bytes less row, first and last column leave four, so two XFs for columns 1 and 2, yet the
  // last column says 9.
  EXPECT_FALSE(CellSpanOf({rt::kMulBlank, mulBlank}));
}

}  // namespace
}  // namespace tessaly::workbook::xls
