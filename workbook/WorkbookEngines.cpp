// The session over the two real engines. Kept apart from the session itself so that a
// program or test using only the test seam does not link the engines.
#include "workbook/WorkbookSession.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {

WorkbookSession::WorkbookSession()
    : WorkbookSession(
          EngineOpeners{[](InputFilePointer file) { return OpenXlsxFile(std::move(file)); },
                        [](InputFilePointer file) { return OpenXlsFile(std::move(file)); }}) {}

}  // namespace tessaly::workbook
