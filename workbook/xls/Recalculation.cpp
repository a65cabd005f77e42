#include "workbook/xls/Recalculation.h"

#include "workbook/core/LittleEndian.h"
#include "workbook/xls/StreamOffsets.h"

namespace tessaly::workbook::xls {
namespace {

constexpr std::uint16_t kRecalcId = 0x01C1;
constexpr std::size_t kFormulaFlags = 14;  // grbit, after the cell and the cached result
constexpr std::size_t kRecalcIdBuild = 4;  // dwBuild, after rt and reserved

// Where a record's data begins in the stream.
std::size_t DataAt(const Record& record) { return std::size_t{record.offset} + 4; }

// Sets fAlwaysCalc on the FORMULA records of the sheet at `bof` (the `sheet`-th), but the
// kept ones, stepping over embedded charts; whether there was a formula.
bool MarkSheetFormulas(std::string& stream, const std::vector<Record>& records, std::size_t bof,
                       int sheet, const std::set<KeptFormula>& kept) {
  const std::size_t eof = SubstreamEnd(records, bof);
  bool found = false;
  for (std::size_t i = bof + 1; i < eof && eof != std::string::npos; ++i) {
    if (records[i].type == rt::kBof) {
      i = SubstreamEnd(records, i);
      if (i == std::string::npos) break;
      continue;
    }
    if (records[i].type != rt::kFormula || records[i].data.size() < kFormulaFlags + 2) continue;
    found = true;
    const KeptFormula cell{sheet, Le16(records[i].data, 0), Le16(records[i].data, 2)};
    if (!kept.count(cell)) stream[DataAt(records[i]) + kFormulaFlags] |= 0x01;
  }
  return found;
}

}  // namespace

void MarkFormulasForRecalculation(std::string& stream, const std::vector<Record>& records,
                                  const Globals& globals, const std::set<KeptFormula>& kept) {
  std::vector<std::size_t> bofs;
  if (!FindSheetBofs(records, globals, bofs)) return;
  bool formulas = false;
  for (std::size_t s = 0; s < bofs.size(); ++s)
    formulas =
        MarkSheetFormulas(stream, records, bofs[s], static_cast<int>(s) + 1, kept) || formulas;
  if (!formulas) return;
  for (std::size_t i = 0; i <= globals.end && i < records.size(); ++i) {
    if (records[i].type == kRecalcId && records[i].data.size() >= kRecalcIdBuild + 4)
      Put32(stream, DataAt(records[i]) + kRecalcIdBuild, 0);
  }
}

}  // namespace tessaly::workbook::xls
