#include "batch/TargetCell.h"

namespace tessaly::batch {
namespace {

void SelectCell(workbook::WorkbookSession& session, int sheet, const std::string& position) {
  session.SelectSheet(sheet);
  session.SetRangeStart(position);
  session.SetRangeEnd(position);
}

}  // namespace

OpenedTargets OpenTargetCells(workbook::WorkbookSession& session, const std::string& path,
                              const SheetChoice& sheets,
                              const std::vector<std::string>& positions) {
  OpenedTargets targets;
  session.AttachWorkbooks();
  targets.opened = session.OpenWorkbook(path);
  // A workbook that did not open leaves the blank one current: no value is this file's.
  if (!targets.opened) return targets;
  for (const ChosenSheet& sheet : ChooseSheets(sheets, session.SheetList())) {
    for (const std::string& position : positions) {
      SelectCell(session, sheet.index, position);
      targets.cells.push_back(TargetCell{sheet, position, session.ReadRangeValue()});
    }
  }
  return targets;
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
