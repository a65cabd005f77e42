/*
 * Measures, decodes and builds the data of cell records, whose fields lie at fixed offsets: row at
 * 0, first column at 2, XF index at 4, then the value if there is one. CellSpanOf is the gate: it
 * accepts a record only when its length fits its type, and FirstTruncatedCell applies it to whole
 * runs. CellXf, RkOf and SplitMulRecord make no length check of their own, so they need a record
 * that CellSpanOf accepts and a column inside its span.
 */
#include "workbook/xls/CellRecords.h"

#include <algorithm>
#include <cstring>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/InParts.h"

namespace tessaly::workbook::xls {

// Goes by type alone, so a CONTINUE counts whichever record it continues; a walk must start right
// after the FORMULA.
bool IsFormulaFollower(std::uint16_t type) {
  return type == rt::kString || type == rt::kShrFmla || type == rt::kArray || type == rt::kTable ||
         type == rt::kContinue;
}

namespace {
// Minimum data length of each single-cell kind.
std::size_t MinimumSize(std::uint16_t type) {
  switch (type) {
    case rt::kBlank:
      return 6;
    case rt::kNumber:
      return 14;
    case rt::kRk:
      return 10;
    case rt::kLabel:
      return 9;
    case rt::kLabelSst:
      return 10;
    case rt::kRString:
      return 9;
    case rt::kBoolErr:
      return 8;
    // Covers the cached result at bytes 6 to 13, which FormulaValue reads unchecked.
    case rt::kFormula:
      return 20;
    default:
      return 0;
  }
}
}  // namespace

std::optional<CellSpan> CellSpanOf(const Record& record) {
  const std::string_view d = record.data;
  if (record.type == rt::kMulRk || record.type == rt::kMulBlank) {
    const std::size_t each = record.type == rt::kMulRk ? 6 : 2;
    if (d.size() < 6 + each) return std::nullopt;
    const CellSpan span{Le16(d, 0), Le16(d, 2), Le16(d, d.size() - 2)};
    // The order is tested first, since the count would wrap for last < first. A MULRK of columns 2
    // to 4 must have exactly 6 + 6 * 3 = 24 bytes.
    if (span.last < span.first || d.size() != 6 + each * (span.last - span.first + 1u))
      return std::nullopt;
    return span;
  }
  if (!IsCellRecord(record.type) || d.size() < MinimumSize(record.type)) return std::nullopt;
  return CellSpan{Le16(d, 0), Le16(d, 2), Le16(d, 2)};
}

std::size_t FirstTruncatedCell(const std::vector<Record>& records,
                               const std::vector<RecordRun>& runs) {
  constexpr std::size_t kNotFound = std::string::npos;
  constexpr std::size_t kRecordsPerPart = 100000;
  std::size_t total = 0;
  for (const RecordRun& run : runs) total += run.end - run.begin;
  // Each part notes its first truncated record at its run; no two parts share a run.
  std::vector<std::size_t> found(runs.size(), kNotFound);
  const std::size_t parts = PartsOf(total, kRecordsPerPart);
  (void)InParts(runs.size(), parts, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) {
      for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) {
        if (IsCellRecord(records[i].type) && !CellSpanOf(records[i])) {
          found[r] = i;
          // Later runs of this part come after this hit, so the part can stop; true, because a
          // truncated record is a result and not a failure.
          return true;
        }
      }
    }
    return true;
  });
  // Searching in run order gives the same answer whichever part finished first.
  const auto bad = std::find_if(found.begin(), found.end(),
                                [](std::size_t index) { return index != kNotFound; });
  return bad != found.end() ? *bad : kNotFound;
}

std::uint16_t CellXf(const Record& record, std::uint16_t column) {
  const std::uint16_t first = Le16(record.data, 2);
  if (record.type == rt::kMulRk) return Le16(record.data, 4 + 6 * (column - first));
  if (record.type == rt::kMulBlank) return Le16(record.data, 4 + 2 * (column - first));
  return Le16(record.data, 4);
}

// Bit 1 marks a signed 30-bit integer, otherwise the upper 30 bits are the top of a double; bit 0
// divides by 100. So 0x7B3 is 1971, shifted to 492, giving 4.92, and 0x3FF00000 gives 1.0.
double RkToDouble(std::uint32_t rk) {
  double value;
  if (rk & 2) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) ? value / 100 : value;
}

std::uint32_t RkOf(const Record& record, std::uint16_t column) {
  if (record.type == rt::kRk) return Le32(record.data, 6);
  // Each MULRK cell is an XF and then an RK: with first column 2, the RK of column 4 is at 6 + 6 *
  // 2 = 18.
  const std::uint16_t first = Le16(record.data, 2);
  return Le32(record.data, 6 + 6 * (column - first));
}

namespace {
std::string CellHeader(std::uint16_t row, std::uint16_t column, std::uint16_t xf) {
  std::string data;
  Append16(data, row);
  Append16(data, column);
  Append16(data, xf);
  return data;
}
}  // namespace

std::string NumberRecordData(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                             double value) {
  std::string data = CellHeader(row, column, xf);
  data.resize(14);
  PutDouble(data, 6, value);
  return data;
}

std::string LabelSstRecordData(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                               std::uint32_t index) {
  std::string data = CellHeader(row, column, xf);
  Append32(data, index);
  return data;
}

std::string BlankRecordData(std::uint16_t row, std::uint16_t column, std::uint16_t xf) {
  return CellHeader(row, column, xf);
}

// Gives one side per call, so a full split takes two. Taking column 3 out of a MULRK of columns 2
// to 5 leaves an RK for 2 and a MULRK for 4 to 5.
std::vector<OwnedRecord> SplitMulRecord(const Record& record, std::uint16_t column, bool before) {
  const bool rk = record.type == rt::kMulRk;
  const std::size_t each = rk ? 6 : 2;
  const std::uint16_t row = Le16(record.data, 0);
  const std::uint16_t first = Le16(record.data, 2);
  const std::uint16_t last = Le16(record.data, record.data.size() - 2);
  const std::uint16_t from = before ? first : static_cast<std::uint16_t>(column + 1);
  const std::uint16_t to = before ? static_cast<std::uint16_t>(column - 1) : last;
  // Must come before `from` and `to` are used: with column 0 as the first, `to` has wrapped to
  // 65535.
  if (before ? column == first : column == last) return {};
  const std::string_view cells =
      record.data.substr(4 + each * (from - first), each * (to - from + 1u));
  std::string data;
  Append16(data, row);
  Append16(data, from);
  data.append(cells);
  // A single-cell record has the same layout up to here but no last column at its end.
  if (from == to) return {{rk ? rt::kRk : rt::kBlank, data}};
  Append16(data, to);
  return {{record.type, data}};
}

}  // namespace tessaly::workbook::xls
