#pragma once
// --report FILE.csv: one row per target cell, written as the run goes, in a form
// spreadsheet programs open as it is (RFC 4180 with CR LF, UTF-8 behind a byte-order mark).

#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchHost.h"
#include "platform/FileOps.h"

namespace tessaly::cli {

// One field, quoted where it must be; bytes that are not UTF-8 become U+FFFD.
std::string CsvField(std::string_view text);

class CsvReport {
 public:
  // Creates the file (never over an existing one) with the byte-order mark and the
  // header row; 0 or the errno value.
  int Create(const std::string& path);
  // The rows of one workbook: a row per target, or one for a workbook without targets
  // (`cells`: the positions asked for). 0 or the errno value.
  int Add(const batch::WorkbookReport& report, const std::vector<std::string>& cells);

 private:
  int WriteRow(const std::vector<std::string>& fields);
  platform::OutputFile file_;
};

}  // namespace tessaly::cli
