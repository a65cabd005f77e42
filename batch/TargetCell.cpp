#include "batch/TargetCell.h"

namespace tessaly::batch {

TargetCell OpenTargetCell(workbook::WorkbookSession& session, const std::string& path,
                          const std::string& position) {
  TargetCell cell;
  session.AttachWorkbooks();
  cell.opened = session.OpenWorkbook(path);
  session.SelectSheet(1);
  session.SetRangeStart(position);
  session.SetRangeEnd(position);
  const std::string value = session.ReadRangeValue();
  // A workbook that did not open leaves the blank one current: its value is not this file's.
  if (cell.opened) cell.value = value;
  return cell;
}

void CloseWorkbook(workbook::WorkbookSession& session) {
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
}

}  // namespace tessaly::batch
