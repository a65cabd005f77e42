#pragma once
// Fixture files of the .xls tests; scratch folders and bytes come from the shared support.

#include <string>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "workbook/xls/CompoundFile.h"

namespace tessaly::workbook::xls::test {

using tessaly::testing::ReadBytes;
using tessaly::testing::TempDir;

std::string FixturePath(const std::string& name);
// The fixtures that open as workbooks (every producer).
std::vector<std::string> WorkbookFixtures();
// A container of a root entry and `streams` streams with empty names and no data.
CompoundFile FileOfStreams(std::size_t streams);

}  // namespace tessaly::workbook::xls::test
