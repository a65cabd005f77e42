// The running programs that make a run refuse to start.

#include <gtest/gtest.h>

#include "platform/ProcessList.h"

namespace tessaly::platform {
namespace {

TEST(ProcessListTest, NamesTheSpreadsheetPrograms) {
  struct Case {
    const char* name;
    const char* executable;
    bool spreadsheet;
  } cases[] = {
      {"EXCEL.EXE", "/usr/bin/wine64-preloader", true},
      {"excel.exe", "", false},
      {"soffice.bin", "/usr/lib/libreoffice/program/soffice.bin", true},
      {"soffice", "/usr/bin/soffice", false},
      {"gnumeric", "/usr/bin/gnumeric", true},
      {"et", "/opt/kingsoft/wps-office/office6/et", true},
      {"et", "/usr/local/bin/et", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSpreadsheetProgram(c.name, c.executable), c.spreadsheet) << c.name;
  // This test runs, so the list holds at least one process with a name.
  EXPECT_FALSE(ListRunningProcesses().empty());
}

}  // namespace
}  // namespace tessaly::platform
