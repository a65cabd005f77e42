#pragma once
#include <string>

#include "workbook/core/WorkbookFile.h"

namespace tessaly::workbook {
// Opens a zip package (.xlsx, .xlsm). Never throws; a file that cannot be opened gives
// a null file and the reason.
OpenResult OpenXlsxFile(const std::string& path);
}  // namespace tessaly::workbook
