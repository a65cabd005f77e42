/*
 * Turns a single cell into bytes that can be kept outside the record list, and turns such bytes
 * back into records in the sheet. StoredCellRecords writes type, length and data of what the cell
 * holds; ParseStoredCell accepts those bytes only for the same cell address; PutStoredCell leaves
 * the first record to PutCell and then adds the followers itself. `where` is an index into the
 * list as it stands, so it has to be located after the last edit.
 */
#include "workbook/xls/StoredCell.h"

#include <algorithm>

#include "workbook/core/LittleEndian.h"

namespace tessaly::workbook::xls {
namespace {

// The length field has 16 bits, so `data` must be shorter than 65536 bytes for the record to be
// read back whole.
void AppendRecord(std::string& out, std::uint16_t type, std::string_view data) {
  Append16(out, type);
  Append16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
}

// The one cell of a MULRK or MULBLANK as a record of its own.
OwnedRecord SingleCellOf(const Record& mul, CellRef cell) {
  const auto row = static_cast<std::uint16_t>(cell.row),
             column = static_cast<std::uint16_t>(cell.column);
  const std::uint16_t xf = CellXf(mul, column);
  if (mul.type == rt::kMulBlank) return {rt::kBlank, BlankRecordData(row, column, xf)};
  // An RK record begins with the same row, column and XF fields as a BLANK; the four-byte number
  // follows them.
  std::string data = BlankRecordData(row, column, xf);
  Append32(data, RkOf(mul, column));
  return {rt::kRk, std::move(data)};
}

bool IsStringFollower(std::uint16_t type) { return type == rt::kString || type == rt::kContinue; }

}  // namespace

std::string StoredCellRecords(const std::vector<Record>& records, const CellLocation& where,
                              CellRef cell) {
  std::string out;
  if (where.record == kNone) return out;
  const Record& record = records[where.record];
  if (record.type == rt::kMulRk || record.type == rt::kMulBlank) {
    const OwnedRecord single = SingleCellOf(record, cell);
    AppendRecord(out, single.type, single.data);
    return out;
  }
  AppendRecord(out, record.type, record.data);
  if (record.type != rt::kFormula) return out;
  // The followers hold the formula's stored string result, so they travel with it; the first
  // record of another type ends them.
  for (std::size_t i = where.record + 1; i < records.size() && IsStringFollower(records[i].type);
       ++i)
    AppendRecord(out, records[i].type, records[i].data);
  return out;
}

std::optional<std::vector<OwnedRecord>> ParseStoredCell(std::string_view stored, CellRef cell) {
  std::vector<OwnedRecord> cells;
  if (stored.empty()) return cells;
  const auto parsed = ParseRecords(stored);
  if (!parsed || !parsed->tail.empty() || parsed->records.empty()) return std::nullopt;
  const Record& first = parsed->records.front();
  const auto span = CellSpanOf(first);
  // A MULRK or MULBLANK covers a run of columns, so it is refused even when its run starts at
  // `cell`.
  if (!span || first.type == rt::kMulRk || first.type == rt::kMulBlank || span->row != cell.row ||
      span->first != cell.column)
    return std::nullopt;
  for (std::size_t i = 1; i < parsed->records.size(); ++i)
    if (first.type != rt::kFormula || !IsStringFollower(parsed->records[i].type))
      return std::nullopt;
  for (const Record& record : parsed->records)
    cells.push_back({record.type, std::string(record.data)});
  return cells;
}

namespace {
// One splice for two made one after the other: `first`, then `second` on its result.
RecordSplice Combined(RecordSplice first, RecordSplice second) {
  // Example: a MULRK at 10 split in three is {10, 11, 13}, and erasing record 11 is {11, 12, 11}.
  // The end in between is 13, so the result is {10, 11, 12}: one old record became two.
  const std::size_t end = std::max(first.newEnd, second.oldEnd);  // after both, in between
  return {std::min(first.begin, second.begin), end - first.Delta(), end + second.Delta()};
}
}  // namespace

std::optional<RecordSplice> PutStoredCell(std::vector<Record>& records,
                                          std::deque<std::string>& arena, const SheetLayout& layout,
                                          const CellLocation& where, CellRef cell,
                                          const std::vector<OwnedRecord>& stored) {
  if (stored.empty() && where.record == kNone)
    return RecordSplice{layout.bof, layout.bof, layout.bof};
  // The first record goes in as a write's record would, which splits a MULRK or
  // MULBLANK and drops a formula's followers; a removal puts a BLANK there first.
  const OwnedRecord placed =
      stored.empty()
          ? OwnedRecord{rt::kBlank, BlankRecordData(static_cast<std::uint16_t>(cell.row),
                                                    static_cast<std::uint16_t>(cell.column), 0)}
          : stored.front();
  const auto put = PutCell(records, arena, layout, where, cell, placed);
  if (!put || stored.size() == 1) return put;
  // PutCell may have added or dropped records, so `layout` and `where` no longer fit the list; the
  // cell is located again before its index is used.
  const auto after = LayoutAfterSplice(records, layout, *put);
  if (!after) return std::nullopt;
  const std::size_t at = LocateCell(records, *after, cell).record;
  if (at == kNone) return std::nullopt;
  if (stored.empty()) {
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
    return Combined(*put, {at, at + 1, at});
  }
  std::vector<Record> followers;
  for (std::size_t i = 1; i < stored.size(); ++i) {
    // The new records view strings in the arena, and a deque does not move its elements when one
    // is appended.
    arena.push_back(stored[i].data);
    followers.emplace_back(stored[i].type, arena.back(), kNewRecord);
  }
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(at + 1), followers.begin(),
                 followers.end());
  return Combined(*put, {at + 1, at + 1, at + 1 + followers.size()});
}

}  // namespace tessaly::workbook::xls
