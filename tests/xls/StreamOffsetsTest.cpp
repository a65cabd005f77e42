#include "workbook/xls/StreamOffsets.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "workbook/xls/CompoundFile.h"

namespace tessaly::workbook::xls {
namespace {

std::string WorkbookStream(const std::string& fixture) {
  const auto file = ReadCompoundFile(test::ReadFileBytes(test::FixturePath(fixture)), nullptr);
  if (!file) return {};
  const int index = FindRootStream(*file, u"Workbook");
  return index > 0 ? file->entries[index].data : std::string();
}

// Recomputing every position of an Excel-written stream, with no edit, gives back
// Excel's own bytes: INDEX, DBCELL, BOUNDSHEET8 and EXTSST.
TEST(StreamOffsets, RecomputedPositionsEqualExcels) {
  const std::string original = WorkbookStream("excel_namesdemo.xls");
  auto stream = ParseRecords(original);
  ASSERT_TRUE(stream);
  std::deque<std::string> arena;
  ASSERT_TRUE(WriteOffsets(stream->records, arena, std::vector<bool>(8, true)));
  const std::string again = SerialiseRecords(*stream);
  ASSERT_EQ(again.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) ASSERT_EQ(again[i], original[i]) << "byte " << i;
}

}  // namespace
}  // namespace tessaly::workbook::xls
