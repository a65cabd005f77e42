#pragma once
// Opening one workbook and reading the target cell of its first sheet, the same way for
// the start command and the preview.

#include <string>

#include "workbook/WorkbookSession.h"

namespace tessaly::batch {

struct TargetCell {
  bool opened = false;  // false: nothing may be written, saved or moved for this path
  std::string value;    // the cell's text; empty when not opened
};

// AttachWorkbooks, OpenWorkbook, SelectSheet 1, the range from the position text,
// ReadRangeValue. The workbook stays open for the caller to write or close.
TargetCell OpenTargetCell(workbook::WorkbookSession& session, const std::string& path,
                          const std::string& position);

void CloseWorkbook(workbook::WorkbookSession& session);

}  // namespace tessaly::batch
