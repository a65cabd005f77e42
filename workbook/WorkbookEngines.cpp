// The session over the two real engines. Kept apart from the session itself so that a
// program or test using only the test seam does not link the engines.
#include "workbook/WorkbookSession.h"
#include "workbook/xls/XlsWorkbook.h"
#include "workbook/xlsx/XlsxWorkbook.h"

namespace tessaly::workbook {

EngineOpeners DefaultEngines() {
  return EngineOpeners{
      [](InputFilePointer file, const ReadHint& hint) {
        return OpenXlsxFile(std::move(file), hint);
      },
      // The .xls engine holds its Workbook stream in memory from the open: no pass over a
      // sheet that the hint could serve.
      [](InputFilePointer file, const ReadHint&) { return OpenXlsFile(std::move(file)); }};
}

WorkbookSession::WorkbookSession() : WorkbookSession(DefaultEngines()) {}

}  // namespace tessaly::workbook
