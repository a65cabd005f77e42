// What an edit does to the records of the Workbook stream.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestFiles.h"
#include "workbook/core/LittleEndian.h"
#include "workbook/xls/BiffRecords.h"
#include "workbook/xls/CellRecords.h"
#include "workbook/xls/CompoundFile.h"
#include "workbook/xls/XlsWorkbook.h"

namespace tessaly::workbook {
namespace {

using namespace xls;

std::string StreamOf(const std::string& path) {
  const auto file = ReadCompoundFile(test::ReadBytes(path));
  if (!file) return {};
  const int index = FindRootStream(*file, u"Workbook");
  return index > 0 ? file->entries[index].data : std::string();
}

// Saves the fixture with one cell of `sheet` written and gives the written stream.
std::string EditedStream(const std::string& fixture, const char* cell, const std::string& text,
                         int sheet = 1) {
  test::TempDir dir;
  auto file = OpenXlsFile(test::FixturePath(fixture)).file;
  if (!file || !file->WriteCell(sheet, *ParseCellAddress(cell, kXlsGrid), text) ||
      !file->SaveAs(dir / "out.xls"))
    return {};
  auto written = OpenXlsFile(dir / "out.xls").file;
  if (!written || written->ReadCell(sheet, *ParseCellAddress(cell, kXlsGrid)) != text) return {};
  return StreamOf(dir / "out.xls");
}

std::vector<std::uint16_t> Types(const std::string& stream) {
  std::vector<std::uint16_t> types;
  if (auto parsed = ParseRecords(stream)) {
    for (const Record& record : parsed->records) types.push_back(record.type);
  }
  return types;
}

std::size_t Count(const std::vector<std::uint16_t>& types, std::uint16_t type) {
  return static_cast<std::size_t>(std::count(types.begin(), types.end(), type));
}

TEST(XlsStream, WorkbookStreamCrossesTheMiniCutoffBothWays) {
  EXPECT_LT(StreamOf(test::FixturePath("lo_cells.xls")).size(), 4096u);
  EXPECT_GE(EditedStream("lo_cells.xls", "A1", std::string(3000, 'w')).size(), 4096u);
  EXPECT_GE(StreamOf(test::FixturePath("mini_over_cutoff.xls")).size(), 4096u);
  EXPECT_LT(EditedStream("mini_over_cutoff.xls", "A1", "7").size(), 4096u);
}

TEST(XlsStream, LongTextContinuesTheSharedStrings) {
  std::string cjk;
  for (int i = 0; i < 4500; ++i) cjk += "漢";
  const auto before = Types(StreamOf(test::FixturePath("xlwt_bigsst.xls")));
  const auto after = Types(EditedStream("xlwt_bigsst.xls", "A1", cjk));
  EXPECT_GE(Count(after, rt::kContinue), Count(before, rt::kContinue) + 1);
  EXPECT_EQ(Count(after, rt::kLabelSst), Count(before, rt::kLabelSst));
}

TEST(XlsStream, RecordKindsWritten) {
  struct Case {
    const char* cell;
    const char* text;
    std::uint16_t added;    // one more of these
    std::uint16_t removed;  // one fewer of these (0: none)
  };
  const Case cases[] = {
      {"E1", "", rt::kBlank, rt::kNumber},
      {"A1", "12", rt::kNumber, rt::kLabelSst},
      {"E1", "x", rt::kLabelSst, rt::kNumber},
      {"G1", "1", rt::kNumber, rt::kFormula},
      {"E2", "x", rt::kLabelSst, 0},  // the last of a MULRK: the other four stay one MULRK
      {"B2", "x", rt::kRk, 0},        // the one cell left before it becomes an RK
      {"B3", "x", rt::kBlank, 0},     // and in a MULBLANK a BLANK
      {"B10", "x", rt::kLabelSst, 0},
  };
  const auto before = Types(StreamOf(test::FixturePath("xlwt_cells.xls")));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " <- " + c.text);
    const auto after = Types(EditedStream("xlwt_cells.xls", c.cell, c.text));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(Count(after, rt::kMulRk), Count(before, rt::kMulRk));
    EXPECT_EQ(Count(after, rt::kMulBlank), Count(before, rt::kMulBlank));
    EXPECT_EQ(Count(after, c.added), Count(before, c.added) + 1);
    if (c.removed) {
      EXPECT_EQ(Count(after, c.removed) + 1, Count(before, c.removed));
    }
  }
}

TEST(XlsStream, SharedStringCountsFollowTheCells) {
  struct Case {
    const char* cell;
    const char* text;
    int totalChange, uniqueChange;
  };
  const Case cases[] = {
      {"E1", "hello", 1, 0},  // an identical string is reused
      {"E1", "brand new", 1, 1},
      {"A1", "5", -1, 0},
      {"A1", "row ten", 0, 0},
  };
  const std::string original = StreamOf(test::FixturePath("xlwt_cells.xls"));
  const auto sstOf = [](const std::string& stream) {
    const auto parsed = ParseRecords(stream);
    for (const Record& record : parsed->records) {
      if (record.type == rt::kSst)
        return std::make_pair(Le32(record.data, 0), Le32(record.data, 4));
    }
    return std::make_pair(0u, 0u);
  };
  const auto [total, unique] = sstOf(original);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string edited = EditedStream("xlwt_cells.xls", c.cell, c.text);
    ASSERT_FALSE(edited.empty());
    const auto [newTotal, newUnique] = sstOf(edited);
    EXPECT_EQ(static_cast<int>(newTotal - total), c.totalChange);
    EXPECT_EQ(static_cast<int>(newUnique - unique), c.uniqueChange);
  }
}

// The records of the sheet at tab position `sheet`, from its BOF to its EOF.
std::vector<Record> SheetRecords(const std::vector<Record>& records, int sheet) {
  int seen = 0;
  std::uint32_t bof = 0;
  for (const Record& record : records) {
    if (record.type == rt::kBoundSheet && ++seen == sheet) bof = Le32(record.data, 0);
  }
  std::vector<Record> out;
  for (const Record& record : records) {
    if (record.offset >= bof && (out.empty() ? record.type == rt::kBof : true))
      out.push_back(record);
    if (!out.empty() && record.type == rt::kEof) break;
  }
  return out;
}

// A new cell at the grid's corners and edges, in a sheet with cells, an empty one, one
// whose producer left DIMENSIONS empty, and sheets with INDEX and DBCELLs: DIMENSIONS
// covers every cell (end values are last + 1), the ROW's columns and INDEX's rows take
// the new one in, and an empty sheet's DIMENSIONS is exactly the one cell.
TEST(XlsStream, NewCellsWidenDimensionsRowAndIndex) {
  struct Case {
    const char* fixture;
    int sheet;
    const char* cell;
    bool emptySheet;
  };
  const Case cases[] = {
      {"xlwt_cells.xls", 1, "IV1", false},
      {"xlwt_cells.xls", 1, "A65536", false},
      {"xlwt_cells.xls", 1, "IV65536", false},
      {"xlwt_cells.xls", 2, "IV65536", false},
      {"gn_cells.xls", 1, "IV1", false},
      {"gn_cells.xls", 1, "IV65536", false},
      {"excel_namesdemo.xls", 2, "A1", true},
      {"excel_namesdemo.xls", 2, "IV65536", true},
      {"excel_namesdemo.xls", 1, "IV65536", false},
      {"lo_cells.xls", 1, "A65536", false},
      {"dimensions_empty.xls", 1, "J5", false},
      {"dimensions_empty.xls", 1, "B10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.sheet) + " " + c.cell);
    const CellRef cell = *ParseCellAddress(c.cell, kXlsGrid);
    const std::string stream = EditedStream(c.fixture, c.cell, "edge", c.sheet);
    ASSERT_FALSE(stream.empty());
    const auto parsed = ParseRecords(stream);
    ASSERT_TRUE(parsed);
    bool row = false, dimensions = false;
    const std::vector<Record> sheet = SheetRecords(parsed->records, c.sheet);
    for (const Record& record : sheet) {
      const std::string_view d = record.data;
      if (record.type == rt::kDimensions && !dimensions) {
        dimensions = true;
        for (const Record& other : sheet) {  // every cell of the sheet lies inside
          const auto span = IsCellRecord(other.type) ? CellSpanOf(other) : std::nullopt;
          if (!span) continue;
          EXPECT_LE(Le32(d, 0), span->row);
          EXPECT_GT(Le32(d, 4), span->row);
          EXPECT_LE(Le16(d, 8), span->first);
          EXPECT_GT(Le16(d, 10), span->last);
        }
        if (c.emptySheet) {
          EXPECT_EQ(Le32(d, 4) - Le32(d, 0), 1u);
          EXPECT_EQ(Le16(d, 10) - Le16(d, 8), 1);
        }
      }
      if (record.type == rt::kIndex) {
        EXPECT_LE(Le32(d, 4), cell.row);
        EXPECT_GT(Le32(d, 8), cell.row);
      }
      if (record.type == rt::kRow && Le16(d, 0) == cell.row) {
        row = true;
        EXPECT_LE(Le16(d, 2), cell.column);
        EXPECT_GT(Le16(d, 4), cell.column);
      }
    }
    EXPECT_TRUE(dimensions);
    EXPECT_TRUE(row);
  }
}

// Readers that stream a sheet expect its cells in row and column order; a new cell keeps
// that order, also where the producer wrote no ROW records.
TEST(XlsStream, NewCellsKeepRowAndColumnOrder) {
  struct Case {
    const char* fixture;
    const char* cell;
  };
  const Case cases[] = {
      {"norow_cells.xls", "A6"}, {"norow_cells.xls", "D70"},    {"norow_cells.xls", "IV4"},
      {"norow_cells.xls", "G2"}, {"norow_cells.xls", "A65536"}, {"xlwt_cells.xls", "A6"},
      {"xlwt_cells.xls", "I1"},  {"gn_cells.xls", "A9"},        {"excel_namesdemo.xls", "B12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.cell);
    const std::string stream = EditedStream(c.fixture, c.cell, "x");
    ASSERT_FALSE(stream.empty());
    const auto parsed = ParseRecords(stream);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> cells;
    int depth = 0;
    for (const Record& record : SheetRecords(parsed->records, 1)) {
      depth += record.type == rt::kBof ? 1 : record.type == rt::kEof ? -1 : 0;
      if (depth == 1 && IsCellRecord(record.type))
        cells.emplace_back(Le16(record.data, 0), Le16(record.data, 2));
    }
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
  }
}

// The records of one type, as they lie in the stream.
std::vector<std::string> RecordsOf(const std::string& stream, std::uint16_t type) {
  std::vector<std::string> found;
  if (auto parsed = ParseRecords(stream)) {
    for (const Record& record : parsed->records)
      if (record.type == type) found.emplace_back(record.data);
  }
  return found;
}

constexpr std::uint16_t kRecalcId = 0x01C1;

TEST(XlsStream, AnEditMarksEveryFormulaForRecalculation) {
  struct Case {
    const char* fixture;
    const char* cell;
    bool recalcId;  // the producer writes RECALCID
  };
  for (const Case& c : {Case{"gn_dependents.xls", "A2", false}, Case{"lo_cells.xls", "A2", true},
                        Case{"excel_namesdemo.xls", "B12", true}}) {
    SCOPED_TRACE(c.fixture);
    const auto before = RecordsOf(StreamOf(test::FixturePath(c.fixture)), rt::kFormula);
    ASSERT_TRUE(std::any_of(before.begin(), before.end(),
                            [](const std::string& f) { return (f[14] & 1) == 0; }));
    const std::string stream = EditedStream(c.fixture, c.cell, "7");
    const auto after = RecordsOf(stream, rt::kFormula);
    ASSERT_EQ(after.size(), before.size());
    for (const std::string& formula : after) EXPECT_EQ(formula[14] & 1, 1) << "fAlwaysCalc";
    const auto recalcIds = RecordsOf(stream, kRecalcId);
    ASSERT_EQ(recalcIds.size(), c.recalcId ? 1u : 0u);
    for (const std::string& id : recalcIds) EXPECT_EQ(Le32(id, 4), 0u) << "RECALCID engine";
  }
  // Without formulas nothing asks for a recalculation.
  const auto recalcId = RecordsOf(StreamOf(test::FixturePath("lo_shapes.xls")), kRecalcId);
  ASSERT_EQ(recalcId.size(), 1u);
  EXPECT_EQ(RecordsOf(EditedStream("lo_shapes.xls", "A2", "7"), kRecalcId), recalcId);
}

}  // namespace
}  // namespace tessaly::workbook
