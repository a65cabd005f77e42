#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/xls/CellRecords.h"

namespace tessaly::workbook::xls {
namespace {

// A large sheet's cells are checked in parts side by side; the record named is the first
// truncated one in the order of the runs, whichever part finds it and wherever it lies.
TEST(CellRecords, FirstTruncatedCellIsTheFirstInTheOrderOfTheRuns) {
  const std::string number(14, '\0'), cut(6, '\0');
  std::vector<Record> records(400000, Record(rt::kNumber, number));
  std::vector<RecordRun> runs;  // blocks of 32 records, the last block first
  for (std::size_t begin = records.size(); begin > 0; begin -= 32)
    runs.push_back({begin - 32, begin});
  EXPECT_EQ(FirstTruncatedCell(records, runs), std::string::npos);

  struct Case {
    std::vector<std::size_t> truncated;
    std::size_t named;
  };
  const Case cases[] = {
      {{5}, 5},
      {{399999}, 399999},
      {{5, 300000}, 300000},           // the later index lies in an earlier run
      {{150000, 150001, 20}, 150000},  // two in one run: its first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    std::vector<Record> damaged = records;
    for (std::size_t i : c.truncated) damaged[i] = Record(rt::kNumber, cut);
    EXPECT_EQ(FirstTruncatedCell(damaged, runs), c.named);
  }
  // A record that is no cell is not asked for a span.
  std::vector<Record> other = records;
  other[7] = Record(rt::kContinue, cut);
  EXPECT_EQ(FirstTruncatedCell(other, runs), std::string::npos);
}

}  // namespace
}  // namespace tessaly::workbook::xls
