#pragma once
#include <string>

#include "workbook/core/WorkbookFile.h"

namespace tessaly::workbook {
// Opens a compound file holding a BIFF8 Workbook stream (.xls). Never throws; a file
// that cannot be opened gives a null file and the reason.
OpenResult OpenXlsFile(const std::string& path);
}  // namespace tessaly::workbook
