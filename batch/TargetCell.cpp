#include "batch/TargetCell.h"

#include <utility>

namespace tessaly::batch {
namespace {

void SelectCell(workbook::WorkbookSession& session, int sheet, const std::string& position) {
  session.SelectSheet(sheet);
  session.SetRangeStart(position);
  session.SetRangeEnd(position);
}

// The cells read right after the open, told to the engine so that it may read them in
// its pass over the sheet at the open: for a sheet chosen by its position only, the one
// choice that names a sheet before the workbook's sheets are known.
workbook::ReadHint CellsToRead(const SheetChoice& sheets,
                               const std::vector<std::string>& positions) {
  if (sheets.kind != SheetChoice::Kind::Position) return {};
  return workbook::ReadHint{sheets.position, positions};
}

}  // namespace

OpenedTargets OpenTargetCells(workbook::WorkbookSession& session, const std::string& path,
                              const SheetChoice& sheets, const std::vector<std::string>& positions,
                              workbook::InputFilePointer opened) {
  OpenedTargets targets;
  session.AttachWorkbooks();
  targets.opened = session.OpenWorkbook(path, std::move(opened), CellsToRead(sheets, positions));
  // A workbook that did not open leaves the blank one current: no value is this file's.
  if (!targets.opened) return targets;
  for (const ChosenSheet& sheet : ChooseSheets(sheets, session.SheetList())) {
    for (const std::string& position : positions)
      targets.cells.push_back(ReadTargetCell(session, sheet, position));
  }
  return targets;
}

TargetCell ReadTargetCell(workbook::WorkbookSession& session, const ChosenSheet& sheet,
                          const std::string& position) {
  SelectCell(session, sheet.index, position);
  return TargetCell{sheet, position, session.ReadRangeValue()};
}

bool RestoreTargetCell(workbook::WorkbookSession& session, const TargetCell& cell,
                       const std::string& stored) {
  SelectCell(session, cell.sheet.index, cell.position);
  return session.RestoreRangeCell(stored);
}

bool WriteTargetCell(workbook::WorkbookSession& session, const TargetCell& cell,
                     const std::string& text) {
  SelectCell(session, cell.sheet.index, cell.position);
  return session.WriteRangeValue(text);
}

void CloseWorkbook(workbook::WorkbookSession& session) {
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
}

}  // namespace tessaly::batch
