#pragma once
#include <memory>
#include <string>

#include "workbook/core/ReadableFile.h"
#include "workbook/core/WorkbookFile.h"

namespace tessaly::workbook {
// Opens a zip package (.xlsx, .xlsm) read through `file`, which the workbook keeps for
// every later read. Never throws; a file that cannot be opened gives a null file and
// the reason. The cells `hint` names on the first sheet are read in the open's pass over
// that sheet, so that reading them later costs no pass of its own.
OpenResult OpenXlsxFile(std::shared_ptr<const platform::InputFile> file, const ReadHint& hint = {});
// The same over any readable bytes.
OpenResult OpenXlsxFile(ReadableFile file, const ReadHint& hint);
// The same for the file at `path`, opened as the session opens it.
OpenResult OpenXlsxFile(const std::string& path);
}  // namespace tessaly::workbook
