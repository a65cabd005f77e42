#include "workbook/xls/WrittenFileCheck.h"

#include <set>

#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Globals.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/SheetLayout.h"
#include "workbook/xls/StreamOffsets.h"

namespace tessaly::workbook::xls {
namespace {

bool Fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

bool CheckSheet(const std::vector<Record>& records, const std::vector<std::uint32_t>& positions,
                const SheetLayout& layout, bool rebuilt, std::string* error) {
  std::set<std::uint32_t> dbCells;
  std::vector<std::uint32_t> inOrder;
  for (const RowBlock& block : layout.blocks) {
    if (!block.HasDbCell()) continue;
    dbCells.insert(positions[block.dbCell]);
    inOrder.push_back(positions[block.dbCell]);
    if (rebuilt && DbCellData(records, positions, block) != records[block.dbCell].data)
      return Fail(error, "DBCELL offsets differ");
  }
  if (layout.index == kNone) return true;
  const std::string_view index = records[layout.index].data;
  if (index.size() < 16 || index.size() % 4 != 0) return Fail(error, "INDEX too short");
  std::vector<std::uint32_t> entries;
  for (std::size_t at = 16; at < index.size(); at += 4) entries.push_back(Le32(index, at));
  for (std::uint32_t entry : entries) {
    if (!dbCells.count(entry)) return Fail(error, "INDEX entry off a DBCELL");
  }
  if (rebuilt) {
    if (entries != inOrder) return Fail(error, "INDEX misses a DBCELL");
    if (layout.defColWidth != kNone && Le32(index, 12) != positions[layout.defColWidth])
      return Fail(error, "INDEX ibXF off DEFCOLWIDTH");
  }
  return true;
}

}  // namespace

bool CheckWorkbookStream(std::string_view stream, const StreamRules& rules, std::string* error) {
  const auto parsed = ParseRecords(stream);
  if (!parsed) return Fail(error, "records do not parse");
  return CheckWorkbookRecords(parsed->records, rules, error);
}

bool CheckWorkbookRecords(const std::vector<Record>& records, const StreamRules& rules, std::string* error) {
  const auto globals = ParseGlobals(records, error);
  if (!globals) return false;
  std::vector<std::size_t> bofs;
  if (!FindSheetBofs(records, *globals, bofs)) return Fail(error, "lbPlyPos off a BOF");
  const std::vector<std::uint32_t> positions = RecordPositions(records);
  for (std::size_t s = 0; s < bofs.size(); ++s) {
    const auto layout = ScanSheet(records, bofs[s]);
    if (!layout) return Fail(error, "sheet substream broken");
    if (!CheckSheet(records, positions, *layout, s < rules.rebuilt.size() && rules.rebuilt[s], error)) return false;
  }
  if (globals->strings) {
    if (globals->strings->total - CountLabelSst(records) != rules.labelSstMismatch)
      return Fail(error, "cstTotal differs");
    // cstUnique: exactly that many strings fill the table.
    if (globals->strings->trailingBytes != rules.sstTrailingBytes) return Fail(error, "cstUnique differs");
    if (globals->extSst != kNone &&
        records[globals->extSst].data != BuildExtSst(*globals->strings, SstPartPositions(*globals, positions)))
      return Fail(error, "EXTSST differs");
  }
  return true;
}

bool CheckWrittenFile(ByteSource& written, const CompoundFile& intended, const std::vector<Record>& workbookRecords,
                      const StreamRules& rules, std::string* error) {
  if (!ReadCompoundFile(written, error, &intended)) return false;
  // The stream on disk equals the intended one byte for byte, so that one is checked.
  return CheckWorkbookRecords(workbookRecords, rules, error);
}

}  // namespace tessaly::workbook::xls
