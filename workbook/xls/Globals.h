#pragma once
// The workbook globals of a BIFF8 stream: sheets, date system, number formats, XFs and
// the shared-string table.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workbook/core/Error.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/Sst.h"

namespace tessaly::workbook::xls {

struct SheetEntry {
  std::size_t boundSheet = 0;  // index of its BOUNDSHEET8 record
  std::uint32_t position = 0;  // lbPlyPos as read
  std::uint8_t type = 0;       // 0 worksheet, 1 macro sheet, 2 chart, 6 VBA module
};

struct Globals {
  std::size_t end = 0;  // index of the globals' EOF
  bool date1904 = false;
  std::vector<std::uint16_t> xfFormats;          // number format id of each XF
  std::map<std::uint16_t, std::string> formats;  // FORMAT records: id -> code (UTF-8)
  std::vector<SheetEntry> sheets;                // tab order
  std::size_t sst = std::string::npos;           // index of the SST record
  std::size_t sstParts = 0;                      // SST and its CONTINUE records
  std::size_t extSst = std::string::npos;
  std::optional<SharedStrings> strings;
};

// Checks the stream's first BOF (BIFF8 globals) and refuses FILEPASS; the reason for a
// stream that cannot be opened. With `sstLayout`, the shared strings are taken to lie
// where it says (see AttachSst) instead of being walked.
Expected<Globals> ParseGlobals(const std::vector<Record>& records,
                               const SharedStrings* sstLayout = nullptr);
// The same, taking the layout's string positions over instead of copying them (a large
// table holds hundreds of thousands); the layout is left as it was when this fails.
Expected<Globals> ParseGlobals(const std::vector<Record>& records, SharedStrings&& sstLayout);

// The same with the shared strings found but not walked: `sst` and `sstParts` are set,
// `strings` stays empty. The walk, the longest part of the parse, is WalkSharedStrings's,
// which an open runs beside the mapping of the sheets (that needs only where they lie).
Expected<Globals> ParseGlobalsButStrings(const std::vector<Record>& records);
// The shared strings of globals from ParseGlobalsButStrings (nullopt when they have
// none), or the reason ParseGlobals would give for them.
Expected<std::optional<SharedStrings>> WalkSharedStrings(const std::vector<Record>& records,
                                                         const Globals& globals);

// Whether the number format of XF `xf` shows dates, and whether it is the Text format.
bool XfIsDate(const Globals& globals, std::uint16_t xf);
bool XfIsText(const Globals& globals, std::uint16_t xf);

}  // namespace tessaly::workbook::xls
