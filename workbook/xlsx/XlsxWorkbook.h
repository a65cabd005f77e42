#pragma once
#include <memory>
#include <string>

#include "workbook/core/WorkbookFile.h"

namespace tessaly::workbook {
// Opens a zip package (.xlsx, .xlsm) read through `file`, which the workbook keeps for
// every later read. Never throws; a file that cannot be opened gives a null file and
// the reason.
OpenResult OpenXlsxFile(std::shared_ptr<const platform::InputFile> file);
// The same for the file at `path`, opened as the session opens it.
OpenResult OpenXlsxFile(const std::string& path);
}  // namespace tessaly::workbook
