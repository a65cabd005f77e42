/*
 * Takes the Workbook stream out of a fixture container, parses it into records, has WriteOffsets
 * recompute the positions they store, and serialises the list again. One test leaves the records
 * alone and compares bytes; the other inserts a record first and measures how one stored distance
 * moves.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TestFiles.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/StreamOffsets.h"
#include "workbook/xls/WrittenFileCheck.h"

namespace tessaly::workbook::xls {
namespace {

std::string WorkbookStream(const std::string& fixture) {
  const auto file = ReadCompoundFile(test::ReadBytes(test::FixturePath(fixture)));
  if (!file) return {};
  const int index = FindRootStream(*file, u"Workbook");
  // Entry 0 is the container's root, so only an index above 0 can be a stream.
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
  // The loop indexes both strings with one counter, so their sizes must agree first.
  ASSERT_EQ(again.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i)
    ASSERT_EQ(again[i], original[i]) << "byte " << i;
}

// An UNCALCED record before a FORMULA belongs to the formula's row block: the block's
// DBCELL reaches 8 bytes further back, and no DBCELL is lost or gained.
TEST(StreamOffsets, UncalcedStaysInItsRowBlock) {
  const std::string original = WorkbookStream("excel_namesdemo.xls");
  auto stream = ParseRecords(original);
  ASSERT_TRUE(stream);
  std::vector<Record>& records = stream->records;
  std::size_t formula = 0;
  while (formula < records.size() && records[formula].type != rt::kFormula) ++formula;
  ASSERT_LT(formula, records.size());
  // Searching on from the formula finds the DBCELL that closes its own row block.
  std::size_t dbCell = formula;
  while (dbCell < records.size() && records[dbCell].type != rt::kDbCell) ++dbCell;
  ASSERT_LT(dbCell, records.size());
  const std::uint32_t reach = Le32(records[dbCell].data, 0);
  // A record only views its data, so these bytes must outlive the serialising below.
  const std::string uncalced(4, '\0');
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(formula),
                 Record(rt::kUncalced, uncalced));
  std::deque<std::string> arena;
  ASSERT_TRUE(WriteOffsets(records, arena, std::vector<bool>(8, true)));
  // The insertion moved the DBCELL up one index. The new record adds a 4-byte header and 4 bytes
  // of data, hence 8.
  EXPECT_EQ(Le32(records[dbCell + 1].data, 0), reach + 8);
  const auto count = [](const std::vector<Record>& list, std::uint16_t type) {
    return std::count_if(list.begin(), list.end(), [&](const Record& r) { return r.type == type; });
  };
  EXPECT_EQ(count(records, rt::kDbCell), count(ParseRecords(original)->records, rt::kDbCell));
  const Outcome checked =
      CheckWorkbookStream(SerialiseRecords(*stream), {std::vector<bool>(8, true), 0, false});
  EXPECT_TRUE(checked) << (checked ? "" : checked.error().Describe());
}

}  // namespace
}  // namespace tessaly::workbook::xls
