#pragma once
// The strict check a written .xls passes before a save counts as done: readers such as
// LibreOffice and xlrd accept files that Excel rejects, so we check what Excel relies on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/core/Error.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/SheetLayout.h"
#include "workbook/xls/Sst.h"

namespace tessaly::workbook::xls {

struct StreamRules {
  std::vector<bool> rebuilt;           // sheets whose INDEX and DBCELLs were recomputed
  std::uint32_t labelSstMismatch = 0;  // cstTotal minus the LABELSST count, as read
  bool sstTrailingBytes = false;       // data after the last shared string, as read
  // Where the save put the shared strings (null: they are walked anew), and the first of
  // them to walk again: the strings before it lie in bytes the save copied as they were read.
  // The check borrows the layout's positions rather than copy them, and gives them back.
  SharedStrings* sstLayout = nullptr;
  std::uint32_t sstWalkFrom = 0;
  // EXTSST was recomputed. A stream saved without an edit keeps the producer's EXTSST,
  // whose bucket size may differ from ours (LibreOffice writes one bucket, Excel 97 128).
  bool extSstRebuilt = true;
};

// Every lbPlyPos lands on a BOF of a substream of its own, every INDEX entry on a
// DBCELL; the rebuilt sheets' DBCELLs and INDEX, the EXTSST and the SST counts equal what
// the stream gives; with a layout, the strings from `sstWalkFrom` on lie where it says
// and fill the table.
Outcome CheckWorkbookStream(std::string_view stream, const StreamRules& rules);
// The same for the records of a stream, as ParseRecords gives them. Every sheet is scanned
// again from these records, not taken from the layouts the edits carried along, so a
// fault in carrying them cannot hide itself.
Outcome CheckWorkbookRecords(const std::vector<Record>& records, const StreamRules& rules);

// Every byte of the file, those no chain leads to included, is the one the writer handed
// out for `intended`; those bytes read back (every chain ends) with exactly the intended
// streams and directory entries; the intended Workbook stream (entry `workbookEntry`) is
// exactly the stream `workbook` spells, record by record, and those records pass
// CheckWorkbookRecords.
Outcome CheckWrittenFile(ByteSource& written, const CompoundFile& intended, int workbookEntry,
                         const RecordStream& workbook, const StreamRules& rules);
// Its two halves, in the order it checks them. The first reads the file; the second needs
// nothing of it, so a save runs it beside the write.
Outcome CheckWrittenBytes(ByteSource& written, const CompoundFile& intended);
Outcome CheckIntendedRecords(const CompoundFile& intended, int workbookEntry,
                             const RecordStream& workbook, const StreamRules& rules);

}  // namespace tessaly::workbook::xls
