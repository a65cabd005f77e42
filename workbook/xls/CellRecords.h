#pragma once
// The cell records of a sheet: which cells a record covers, their XF, and the records
// an edit writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workbook/xls/BiffRecords.h"

namespace tessaly::workbook::xls {

// Inline: every walk over a sheet's cells asks it of each record.
inline bool IsCellRecord(std::uint16_t type) {
  switch (type) {
    case rt::kBlank:
    case rt::kMulBlank:
    case rt::kNumber:
    case rt::kRk:
    case rt::kMulRk:
    case rt::kLabel:
    case rt::kLabelSst:
    case rt::kRString:
    case rt::kBoolErr:
    case rt::kFormula:
      return true;
    default:
      return false;
  }
}
// Records that belong to the FORMULA before them.
bool IsFormulaFollower(std::uint16_t type);

// The row and the columns a cell record covers; nullopt for a record too short for its kind.
struct CellSpan {
  std::uint16_t row = 0;
  std::uint16_t first = 0;
  std::uint16_t last = 0;
};
std::optional<CellSpan> CellSpanOf(const Record& record);

// A stretch of records [begin, end) by index, such as a row block's cells.
struct RecordRun {
  std::size_t begin = 0, end = 0;
};
// The first cell record of `runs`, taken in the order given, that is too short for its
// kind, or npos. Many runs (a large sheet's blocks) are checked in a few parts side by side.
std::size_t FirstTruncatedCell(const std::vector<Record>& records,
                               const std::vector<RecordRun>& runs);

// The XF index of column `column` (inside the record's span).
std::uint16_t CellXf(const Record& record, std::uint16_t column);

double RkToDouble(std::uint32_t rk);
// The RK value of column `column` of an RK or MULRK record.
std::uint32_t RkOf(const Record& record, std::uint16_t column);

std::string NumberRecordData(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                             double value);
std::string LabelSstRecordData(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                               std::uint32_t index);
std::string BlankRecordData(std::uint16_t row, std::uint16_t column, std::uint16_t xf);

struct OwnedRecord {
  std::uint16_t type;
  std::string data;
};
// What remains of a MULRK or MULBLANK when `column` is taken out: the part before and
// the part after, each a MUL record, or a single RK / BLANK for one cell, or nothing.
std::vector<OwnedRecord> SplitMulRecord(const Record& record, std::uint16_t column, bool before);

}  // namespace tessaly::workbook::xls
