#pragma once
// Opening one workbook and reading its target cells (the chosen sheets times the
// positions), the same way for the start command and the preview; writing them back.

#include <string>
#include <vector>

#include "batch/SheetChoice.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

// One cell of one sheet of the open workbook.
struct TargetCell {
  ChosenSheet sheet;
  std::string position;  // as given
  std::string value;     // its text as read
};

struct OpenedTargets {
  bool opened = false;            // false: nothing may be written, saved or moved for this path
  std::vector<TargetCell> cells;  // sheet by sheet, each in the positions' order; empty
                                  // when not opened or when the workbook lacks the sheet
};

// AttachWorkbooks, OpenWorkbook, then for each chosen sheet and position SelectSheet,
// the range from the position text, ReadRangeValue. The workbook stays open for the
// caller to write or close. With `opened`, the workbook is read through that open file
// (see WorkbookSession::OpenWorkbook). A sheet chosen by position is told to the engine
// with the positions at the open (a ReadHint).
OpenedTargets OpenTargetCells(workbook::WorkbookSession& session, const std::string& path,
                              const SheetChoice& sheets, const std::vector<std::string>& positions,
                              workbook::InputFilePointer opened = nullptr);

// Makes the sheet and cell current in the open workbook and reads the cell.
TargetCell ReadTargetCell(workbook::WorkbookSession& session, const ChosenSheet& sheet,
                          const std::string& position);

// Makes the target's sheet and cell current again, then RestoreRangeCell.
bool RestoreTargetCell(workbook::WorkbookSession& session, const TargetCell& cell,
                       const std::string& stored);

// Makes the target's sheet and cell current again, then WriteRangeValue.
bool WriteTargetCell(workbook::WorkbookSession& session, const TargetCell& cell,
                     const std::string& text);

void CloseWorkbook(workbook::WorkbookSession& session);

}  // namespace tessaly::batch
