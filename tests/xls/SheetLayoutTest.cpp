// The sheets' layouts carried along an edit: after every kind of edit the edit matrix
// makes, each sheet's layout is the one a scan of the whole edited record list finds.
#include <gtest/gtest.h>

#include <set>

#include "TestFiles.h"
#include "XlsEditCases.h"
#include "workbook/core/CellAddress.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/core/WorkbookFile.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/Globals.h"
#include "workbook/xls/SheetEdit.h"
#include "workbook/xls/SheetMap.h"
#include "workbook/xls/StoredCell.h"

namespace tessaly::workbook::xls {
namespace {

struct Sheets {
  std::string stream;
  RecordStream records;
  std::vector<SheetLayout> layouts;
};

Sheets Read(const std::string& fixture) {
  Sheets sheets;
  const auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath(fixture)));
  if (!file) return sheets;
  sheets.stream = file->entries[FindRootStream(*file, u"Workbook")].data;
  sheets.records = *ParseRecords(sheets.stream);
  const auto globals = ParseGlobals(sheets.records.records);
  if (globals) sheets.layouts = MapSheets(sheets.records.records, *globals).sheets;
  return sheets;
}

// Each layout carried along `splice` equals a scan of the records as they are now.
void ExpectScannedAgain(const std::vector<Record>& records, std::vector<SheetLayout> layouts,
                        RecordSplice splice) {
  ASSERT_TRUE(ApplySplice(records, splice, layouts));
  for (const SheetLayout& layout : layouts) {
    ASSERT_LT(layout.bof, records.size());
    ASSERT_EQ(records[layout.bof].type, rt::kBof);
    const auto scanned = ScanSheet(records, layout.bof);
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(layout == *scanned) << "sheet at record " << layout.bof;
  }
}

// The records each kind of write puts in: a NUMBER, a BLANK, and a FORMULA with its
// STRING (a restored cell), and none (a restored empty cell).
struct Written {
  const char* what;
  std::vector<OwnedRecord> stored;
};

std::vector<Written> WrittenKinds(CellRef cell) {
  const auto row = static_cast<std::uint16_t>(cell.row);
  const auto column = static_cast<std::uint16_t>(cell.column);
  std::string formula = BlankRecordData(row, column, 15);
  formula.append(14, '\0');
  Put16(formula, 12, 0xFFFF);  // a string result, in the STRING after it
  std::string string("\x01\x00\x00x", 4);
  return {{"number", {{rt::kNumber, NumberRecordData(row, column, 15, 2.5)}}},
          {"blank", {{rt::kBlank, BlankRecordData(row, column, 15)}}},
          {"formula and string", {{rt::kFormula, formula}, {rt::kString, string}}},
          {"removed", {}}};
}

TEST(SheetLayout, FoundAgainAfterEveryEditAsAScanOfTheWholeSheet) {
  std::set<std::pair<std::string, std::string>> targets;
  for (const auto& c : test::EditMatrix()) targets.insert({c.fixture, c.cell});
  for (const auto& [fixture, address] : targets) {
    const CellRef cell = *ParseCellAddress(address, kXlsGrid);
    for (const Written& written : WrittenKinds(cell)) {
      SCOPED_TRACE(fixture + " " + address + " <- " + written.what);
      Sheets sheets = Read(fixture);
      ASSERT_FALSE(sheets.layouts.empty());
      std::vector<Record>& records = sheets.records.records;
      const SheetLayout& first = sheets.layouts[0];
      const CellLocation where = LocateCell(records, first, cell);
      if (!CellIsWritable(records, first, cell, where)) continue;
      std::deque<std::string> arena;
      const auto splice = PutStoredCell(records, arena, first, where, cell, written.stored);
      if (!splice) continue;  // a layout that takes no such insertion
      ExpectScannedAgain(records, sheets.layouts, *splice);
    }
  }
}

// Records added to the globals (a CONTINUE of the shared strings) move every sheet.
TEST(SheetLayout, RecordsAddedBeforeTheSheetsMoveThemAll) {
  Sheets sheets = Read("excel_namesdemo.xls");
  ASSERT_GT(sheets.layouts.size(), 1u);
  std::vector<Record>& records = sheets.records.records;
  std::size_t sst = 0;
  while (records[sst].type != rt::kSst) ++sst;
  const std::string data(8, 'x');
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(sst + 1),
                 {Record(rt::kContinue, data), Record(rt::kContinue, data)});
  ExpectScannedAgain(records, sheets.layouts, {sst + 1, sst + 1, sst + 3});
}

}  // namespace
}  // namespace tessaly::workbook::xls
