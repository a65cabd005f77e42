#pragma once
// The running processes, and which of them are spreadsheet programs that may hold a
// workbook open while a run would change it.

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::platform {

struct RunningProcess {
  std::string name;        // /proc/PID/comm, without its line end
  std::string executable;  // the target of /proc/PID/exe, empty when unreadable
};

// Every process of /proc that could be read; an unreadable entry is left out.
std::vector<RunningProcess> ListRunningProcesses();

// Excel under Wine ("EXCEL.EXE"), LibreOffice ("soffice.bin"), gnumeric, or WPS's "et"
// when its executable lies under a "wps-office" folder. Names compare byte for byte.
bool IsSpreadsheetProgram(std::string_view name, std::string_view executable);

}  // namespace tessaly::platform
