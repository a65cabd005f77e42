/*
 * Turns a cell record into a CellValue: ReadCellValue chooses by record type, and a FORMULA goes
 * on to FormulaValue, which may look for its text in the records that follow. Fields are read at
 * fixed offsets without length checks, so the record must be one CellSpanOf accepts. Whatever
 * cannot be resolved, such as a broken string or an unknown error code, comes back as a default
 * CellValue.
 */
#include "workbook/xls/CellValues.h"

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffStrings.h"
#include "workbook/xls/CellRecords.h"

namespace tessaly::workbook::xls {
namespace {

CellValue Text(std::string text) {
  CellValue value;
  value.kind = CellValue::Kind::Text;
  value.text = std::move(text);
  return value;
}

CellValue Number(double number) {
  CellValue value;
  value.kind = CellValue::Kind::Number;
  value.number = number;
  return value;
}

CellValue BoolOrError(std::uint8_t byte, bool error) {
  CellValue value;
  if (!error) {
    value.kind = CellValue::Kind::Boolean;
    value.boolean = byte != 0;
  } else if (*ErrorText(byte) != '\0') {
    value.kind = CellValue::Kind::Error;
    value.text = ErrorText(byte);
  }
  return value;
}

CellValue InlineString(std::string_view data, std::vector<std::string_view> more = {}) {
  std::vector<std::string_view> parts{data};
  parts.insert(parts.end(), more.begin(), more.end());
  ContinuedReader reader(std::move(parts));
  std::u16string text;
  if (!ReadUnicodeString(reader, true, text)) return {};
  return Text(Utf16ToUtf8(text));
}

// The STRING record after a FORMULA, past SHRFMLA, ARRAY or TABLE.
CellValue FormulaString(const std::vector<Record>& records, std::size_t formula) {
  // The walk ends at the first record that is no follower, so a formula without a STRING cannot
  // pick up the text of a later one.
  for (std::size_t i = formula + 1; i < records.size() && IsFormulaFollower(records[i].type); ++i) {
    if (records[i].type != rt::kString) continue;
    std::vector<std::string_view> more;
    // The characters may run on into CONTINUE records, so these are handed to the reader as
    // further parts.
    for (std::size_t k = i + 1; k < records.size() && records[k].type == rt::kContinue; ++k)
      more.push_back(records[k].data);
    return InlineString(records[i].data, std::move(more));
  }
  return {};
}

CellValue FormulaValue(const std::vector<Record>& records, std::size_t index) {
  const std::string_view d = records[index].data;
  // Bytes 12 and 13 are the top of the double; 0xFFFF there would make it a NaN, so no ordinary
  // number is mistaken for the other kinds, which byte 6 tells apart.
  if (Le16(d, 12) != 0xFFFF) return Number(LeDouble(d, 6));
  switch (static_cast<std::uint8_t>(d[6])) {
    case 0:
      return FormulaString(records, index);
    case 1:
      return BoolOrError(static_cast<std::uint8_t>(d[8]), false);
    case 2:
      return BoolOrError(static_cast<std::uint8_t>(d[8]), true);
    case 3:
      // An empty result has no STRING record to look for, and it is still text, unlike the default
      // value below.
      return Text("");
    default:
      return {};
  }
}

}  // namespace

// Never returns null, which lets BoolOrError test the first character directly.
const char* ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return "";
  }
}

CellValue ReadCellValue(const std::vector<Record>& records, std::size_t index, std::uint16_t column,
                        const SharedStrings* strings) {
  const Record& record = records[index];
  const std::string_view d = record.data;
  switch (record.type) {
    case rt::kNumber:
      return Number(LeDouble(d, 6));
    case rt::kRk:
    case rt::kMulRk:
      return Number(RkToDouble(RkOf(record, column)));
    case rt::kLabel:
    case rt::kRString:
      return InlineString(d.substr(6));
    case rt::kLabelSst: {
      const std::uint32_t at = Le32(d, 6);
      // A missing table and an index without a string both end as a default value.
      const auto text = strings ? SharedString(*strings, at) : std::nullopt;
      return text ? Text(Utf16ToUtf8(*text)) : CellValue{};
    }
    case rt::kBoolErr:
      // Byte 7 says how to read byte 6: 7 with a nonzero flag is "#DIV/0!", with a zero flag it is
      // true.
      return BoolOrError(static_cast<std::uint8_t>(d[6]), d[7] != 0);
    case rt::kFormula:
      return FormulaValue(records, index);
    default:
      return {};
  }
}

}  // namespace tessaly::workbook::xls
