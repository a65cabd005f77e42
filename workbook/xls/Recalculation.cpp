#include "workbook/xls/Recalculation.h"

#include <algorithm>

#include "workbook/core/LittleEndian.h"

namespace tessaly::workbook::xls {
namespace {

constexpr std::uint16_t kRecalcId = 0x01C1;
constexpr std::size_t kFormulaFlags = 14;  // grbit, after the cell and the cached result
constexpr std::size_t kRecalcIdBuild = 4;  // dwBuild, after rt and reserved

// The record's data, to change in place: it lies in a buffer of the caller's own.
char* WritableData(const Record& record) { return const_cast<char*>(record.data.data()); }

// Sets fAlwaysCalc on the FORMULA records of the sheet (the `sheet`-th) but the kept
// ones; whether there was a formula. Every FORMULA is a cell of one of its row blocks.
bool MarkSheetFormulas(const std::vector<Record>& records, const SheetLayout& layout, int sheet,
                       const std::set<KeptFormula>& kept) {
  bool found = false;
  for (const RowBlock& block : layout.blocks) {
    for (std::size_t i = block.cellsBegin; i < block.cellsEnd; ++i) {
      if (records[i].type != rt::kFormula || records[i].data.size() < kFormulaFlags + 2) continue;
      found = true;
      const KeptFormula cell{sheet, Le16(records[i].data, 0), Le16(records[i].data, 2)};
      if (!kept.count(cell)) WritableData(records[i])[kFormulaFlags] |= 0x01;
    }
  }
  return found;
}

}  // namespace

void MarkFormulasForRecalculation(const std::vector<Record>& records, const Globals& globals,
                                  const std::vector<SheetLayout>& sheets,
                                  const std::set<KeptFormula>& kept) {
  bool formulas = false;
  for (std::size_t s = 0; s < sheets.size(); ++s)
    formulas = MarkSheetFormulas(records, sheets[s], static_cast<int>(s) + 1, kept) || formulas;
  if (!formulas) return;
  for (std::size_t i = 0; i <= globals.end && i < records.size(); ++i) {
    if (records[i].type == kRecalcId && records[i].data.size() >= kRecalcIdBuild + 4)
      std::fill_n(WritableData(records[i]) + kRecalcIdBuild, 4, '\0');
  }
}

}  // namespace tessaly::workbook::xls
