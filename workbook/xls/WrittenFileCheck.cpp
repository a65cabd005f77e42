/*
 * Checks a saved workbook at two levels: the file's bytes against the container meant, and the
 * Workbook stream's records against each other. Control runs from CheckWrittenFile through
 * CheckWrittenBytes to CheckIntendedRecords, which hands the records to CheckWorkbookRecords; that
 * parses the globals, maps the sheets, passes each layout to CheckSheet and ends with the shared
 * strings. The first failure stops the run and is returned as a CheckFailed error. While the
 * records are checked with an `sstLayout`, its positions are moved out of it, so nothing else may
 * use them until the check returns.
 */
#include "workbook/xls/WrittenFileCheck.h"

#include <set>

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/SheetMap.h"
#include "workbook/xls/StreamOffsets.h"
#include "workbook/xls/WrittenImage.h"

namespace tessaly::workbook::xls {
namespace {

Error CheckFailed(const char* reason) {
  return Error::Make(ErrorCode::CheckFailed, std::string("written workbook: ") + reason);
}

Outcome CheckSheet(const std::vector<Record>& records, const std::vector<std::uint32_t>& positions,
                   const SheetLayout& layout, bool rebuilt) {
  // The set answers whether an INDEX entry lands on a DBCELL; the vector keeps block order, which
  // a rebuilt INDEX must repeat exactly.
  std::set<std::uint32_t> dbCells;
  std::vector<std::uint32_t> inOrder;
  for (const RowBlock& block : layout.blocks) {
    if (!block.HasDbCell()) continue;
    dbCells.insert(positions[block.dbCell]);
    inOrder.push_back(positions[block.dbCell]);
    if (rebuilt && DbCellData(records, positions, block) != records[block.dbCell].data)
      return CheckFailed("DBCELL offsets differ");
  }
  // A DBCELL without rows is an allowed target for an INDEX kept as read, but it stays out of
  // `inOrder`, so a rebuilt INDEX that names one fails.
  for (std::size_t dbCell : layout.rowlessDbCells) dbCells.insert(positions[dbCell]);
  if (layout.index == kNone) return {};
  const std::string_view index = records[layout.index].data;
  // Entries follow a 16-byte head, 4 bytes each: 24 bytes hold two entries, at 16 and 20, and 16
  // bytes hold none. This test also keeps the read at offset 12 below within the data.
  if (index.size() < 16 || index.size() % 4 != 0) return CheckFailed("INDEX too short");
  std::vector<std::uint32_t> entries;
  for (std::size_t at = 16; at < index.size(); at += 4) entries.push_back(Le32(index, at));
  for (std::uint32_t entry : entries) {
    if (!dbCells.count(entry)) return CheckFailed("INDEX entry off a DBCELL");
  }
  // An INDEX that was not rebuilt may leave out a DBCELL; only a recomputed one has to name the
  // DBCELL of each block that has one.
  if (rebuilt) {
    if (entries != inOrder) return CheckFailed("INDEX misses a DBCELL");
    if (layout.defColWidth != kNone && Le32(index, 12) != positions[layout.defColWidth])
      return CheckFailed("INDEX ibXF off DEFCOLWIDTH");
  }
  return {};
}

// Returns null when there is no fault, which the caller uses as its condition.
const char* MapFault(SheetMap::Fault fault) {
  switch (fault) {
    case SheetMap::Fault::None:
      break;
    case SheetMap::Fault::OffBof:
      return "lbPlyPos off a BOF";
    case SheetMap::Fault::Overlap:
      return "sheet substreams overlap";
    case SheetMap::Fault::Broken:
      return "sheet substream broken";
  }
  return nullptr;
}

// Globals parsed with the strings' positions borrowed from a layout, given back when done.
class BorrowedGlobals {
 public:
  BorrowedGlobals(const std::vector<Record>& records, SharedStrings* layout)
      : layout_(layout),
        globals_(layout ? ParseGlobals(records, std::move(*layout)) : ParseGlobals(records)) {}
  BorrowedGlobals(const BorrowedGlobals&) = delete;
  BorrowedGlobals& operator=(const BorrowedGlobals&) = delete;
  // Runs on every way out of CheckWorkbookRecords, so an early failure return in a sheet or count
  // test still gives the positions back.
  ~BorrowedGlobals() {
    if (layout_ && globals_ && globals_->strings)
      layout_->positions = std::move(globals_->strings->positions);
  }
  const Expected<Globals>& Get() const { return globals_; }

 private:
  SharedStrings* layout_;
  Expected<Globals> globals_;
};

}  // namespace

Outcome CheckWorkbookStream(std::string_view stream, const StreamRules& rules) {
  const auto parsed = ParseRecords(stream);
  if (!parsed) return CheckFailed("records do not parse");
  return CheckWorkbookRecords(parsed->records, rules);
}

Outcome CheckWorkbookRecords(const std::vector<Record>& records, const StreamRules& rules) {
  // `globals` refers into `borrowed`, which therefore has to live until the last check below.
  const BorrowedGlobals borrowed(records, rules.sstLayout);
  const Expected<Globals>& globals = borrowed.Get();
  if (!globals) return CheckFailed(globals.error().description.c_str());
  const SheetMap map = MapSheets(records, *globals);
  if (const char* fault = MapFault(map.fault)) return CheckFailed(fault);
  const std::vector<std::uint32_t> positions = RecordPositions(records);
  for (std::size_t s = 0; s < map.sheets.size(); ++s) {
    // A sheet beyond the end of `rules.rebuilt` counts as not rebuilt, so default rules give every
    // sheet the looser check.
    if (Outcome sheet = CheckSheet(records, positions, map.sheets[s],
                                   s < rules.rebuilt.size() && rules.rebuilt[s]);
        !sheet)
      return sheet;
  }
  if (globals->strings) {
    // The difference must stay as it was read, not be zero: a file read with a total of 12 and 10
    // LABELSST records has 2, and one more string cell makes that 13 and 11, still 2.
    if (globals->strings->total - CountLabelSst(records) != rules.labelSstMismatch)
      return CheckFailed("cstTotal differs");
    // cstUnique: exactly that many strings fill the table.
    if (globals->strings->trailingBytes != rules.sstTrailingBytes ||
        (rules.sstLayout && !StringsLieFrom(*globals->strings, rules.sstWalkFrom)))
      return CheckFailed("cstUnique differs");
    if (rules.extSstRebuilt && globals->extSst != kNone &&
        records[globals->extSst].data !=
            BuildExtSst(*globals->strings, SstPartPositions(*globals, positions)))
      return CheckFailed("EXTSST differs");
  }
  return {};
}

Outcome CheckWrittenFile(ByteSource& written, const CompoundFile& intended, int workbookEntry,
                         const RecordStream& workbook, const StreamRules& rules) {
  if (Outcome bytes = CheckWrittenBytes(written, intended); !bytes) return bytes;
  return CheckIntendedRecords(intended, workbookEntry, workbook, rules);
}

Outcome CheckWrittenBytes(ByteSource& written, const CompoundFile& intended) {
  // The file holds every byte the writer handed out, so the container is read from those
  // bytes, in memory, and the file itself is read once.
  WrittenImage image(intended);
  if (!image.SameAs(written)) return CheckFailed("file differs from the bytes written");
  if (const auto read = ReadCompoundFile(image, &intended); !read)
    return CheckFailed(read.error().description.c_str());
  return {};
}

// An entry index below zero or past the directory fails like differing bytes; those tests come
// first, so `entries` is indexed only within range.
Outcome CheckIntendedRecords(const CompoundFile& intended, int workbookEntry,
                             const RecordStream& workbook, const StreamRules& rules) {
  // The stream on disk equals the intended one byte for byte, and the records spell it, so
  // the records are checked.
  if (workbookEntry < 0 || static_cast<std::size_t>(workbookEntry) >= intended.entries.size() ||
      !PiecesSpell(workbook, intended.entries[workbookEntry].Pieces()))
    return CheckFailed("records differ from the stream written");
  return CheckWorkbookRecords(workbook.records, rules);
}

}  // namespace tessaly::workbook::xls
