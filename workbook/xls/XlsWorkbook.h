#pragma once
#include <memory>
#include <string>

#include "workbook/core/WorkbookFile.h"

namespace tessaly::workbook {
// Opens a compound file holding a BIFF8 Workbook stream (.xls) read through `file`.
// Never throws; a file that cannot be opened gives a null file and the reason.
OpenResult OpenXlsFile(std::shared_ptr<const platform::InputFile> file);
// The same for the file at `path`, opened as the session opens it.
OpenResult OpenXlsFile(const std::string& path);
}  // namespace tessaly::workbook
