// Every cell of a window of real workbooks written, saved, then put back from the bytes
// the session kept: afterwards every cell is stored exactly as before and reads the same.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "workbook/WorkbookSession.h"

namespace tessaly::workbook {
namespace {

namespace fs = std::filesystem;

// The base name of each path becomes part of a test name, so two entries must not share one, even
// in different folders.
const char* const kFixtures[] = {
    "xls/xlwt_cells.xls",      "xls/lo_cells.xls",    "xls/gn_cells.xls",
    "xls/excel_namesdemo.xls", "xls/norow_cells.xls", "xls/chart_embedded.xls",
    "batch/january.xls",       "xlsx/hand.xlsx",      "xlsx/formulas.xlsx",
    "xlsx/libreoffice.xlsx",   "xlsx/gaps.xlsx",      "xlsx/prefixed.xlsx",
    "xlsx/openpyxl.xlsx",      "xlsx/date1904.xlsx",  "batch/january.xlsx",
};

// A window over the cells the fixtures hold, and a few far cells that are missing, in
// missing rows and row blocks.
std::vector<std::string> Window() {
  std::vector<std::string> cells;
  // Twelve rows by ten columns give 120 cells, and the far ones below bring the window to 124.
  for (int row = 1; row <= 12; ++row)
    for (char column = 'A'; column <= 'J'; ++column)
      cells.push_back(std::string(1, column) + std::to_string(row));
  for (const char* far : {"A40", "D70", "B150", "IV12"}) cells.emplace_back(far);
  return cells;
}

// Start and end are set to the same cell, which narrows the range to that one cell; reads, writes
// and restores then apply to it.
bool AtCell(WorkbookSession& session, const std::string& cell) {
  session.SelectSheet(1);
  session.SetRangeStart(cell);
  session.SetRangeEnd(cell);
  return true;
}

// Both halves are compared, since two cells can read alike while their stored bytes differ.
struct CellState {
  std::string value;
  std::string stored;
};

// Each cell's value and stored bytes (read through a write's capture, which stores
// nothing until the save that never comes).
std::vector<CellState> States(const std::string& path, const std::vector<std::string>& cells) {
  // A fresh session for each cell keeps one cell's trial write from affecting the next, and makes
  // entry 0 of WrittenCells the cell just written. A file that does not open gives an empty list,
  // which the caller detects by its size.
  std::vector<CellState> states;
  for (const std::string& cell : cells) {
    WorkbookSession session;
    if (!session.StartApplication() || !session.AttachWorkbooks() || !session.OpenWorkbook(path))
      return {};
    AtCell(session, cell);
    // The value has to be read before the trial write replaces it. Where that write is refused the
    // marker stays, so the cell must be refused in the other file too.
    CellState state{session.ReadRangeValue(), "<not writable>"};
    if (session.WriteRangeValue("x")) state.stored = session.WrittenCells().at(0).stored;
    states.push_back(state);
  }
  return states;
}

class CellRestoreTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("cell-restore-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(CellRestoreTest, EveryCellWrittenThenPutBackIsStoredAsBefore) {
  const std::string source = std::string(TESSALY_FIXTURES_DIR) + "/" + GetParam();
  const std::string ext = fs::path(source).extension().string();
  const std::string written = (dir_ / ("written" + ext)).string(),
                    undone = (dir_ / ("undone" + ext)).string();
  const std::vector<std::string> cells = Window();

  // Every writable cell changed in one save, texts and numbers alternating.
  std::vector<OriginalCell> originals;
  {
    WorkbookSession session;
    ASSERT_TRUE(session.StartApplication() && session.AttachWorkbooks() &&
                session.OpenWorkbook(source));
    // Even positions get a number and odd ones a text: "0.25", then "改过 1", then "2.25". A refused
    // write is ignored here, as some cells may not be writable.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      AtCell(session, cells[i]);
      (void)session.WriteRangeValue(i % 2 ? "改过 " + std::to_string(i)
                                          : std::to_string(i) + ".25");
    }
    // Copied out to a variable declared before this block, because the list must outlive the
    // session that captured it.
    originals = session.WrittenCells();
    // With nothing written, the later comparison would pass without a single restore having been
    // tried.
    ASSERT_FALSE(originals.empty());
    ASSERT_TRUE(session.SaveWorkbookAs(written)) << session.LastFailureReason();
  }
  // Put back in the reverse order, in one save.
  {
    // A new session opens the saved file, so the restore has just the kept bytes to work from and
    // no state of the session that wrote.
    WorkbookSession session;
    ASSERT_TRUE(session.StartApplication() && session.AttachWorkbooks() &&
                session.OpenWorkbook(written));
    // Sheet and address come from each captured record, not from the window; the zero-based
    // position is turned back into text, so row 1, column 1 becomes "B2".
    for (auto it = originals.rbegin(); it != originals.rend(); ++it) {
      session.SelectSheet(it->sheet);
      session.SetRangeStart(FormatCellAddress(it->cell));
      session.SetRangeEnd(FormatCellAddress(it->cell));
      ASSERT_TRUE(session.RestoreRangeCell(it->stored))
          << FormatCellAddress(it->cell) << ": " << session.LastFailureReason();
    }
    ASSERT_TRUE(session.SaveWorkbookAs(undone)) << session.LastFailureReason();
  }
  const std::vector<CellState> before = States(source, cells), after = States(undone, cells);
  // States returns an empty list when a file does not open. These two checks stop the test there,
  // before the loop indexes past the end.
  ASSERT_EQ(before.size(), cells.size());
  ASSERT_EQ(after.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(after[i].value, before[i].value) << cells[i];
    EXPECT_EQ(after[i].stored, before[i].stored) << cells[i];
  }
}

// Test names may hold just letters, digits and underscores, so "january.xls" becomes
// "january_xls", which stays distinct from "january_xlsx".
INSTANTIATE_TEST_SUITE_P(Fixtures, CellRestoreTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           std::string name = fs::path(info.param).filename().string();
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The bytes captured from B2 are offered to C5 in three forms: whole, one byte short, and doubled.
// The restore has to report failure for each, in both file formats.
TEST(CellRestore, BytesThatAreNotTheCellAreRefused) {
  for (const char* fixture : {"xls/xlwt_cells.xls", "xlsx/hand.xlsx"}) {
    WorkbookSession session;
    ASSERT_TRUE(session.StartApplication() && session.AttachWorkbooks() &&
                session.OpenWorkbook(std::string(TESSALY_FIXTURES_DIR) + "/" + fixture));
    AtCell(session, "B2");
    ASSERT_TRUE(session.WriteRangeValue("x"));
    const std::string b2 = session.WrittenCells().at(0).stored;
    AtCell(session, "C5");
    EXPECT_FALSE(session.RestoreRangeCell(b2)) << fixture << ": another cell's bytes";
    EXPECT_FALSE(session.RestoreRangeCell(b2.substr(0, b2.size() - 1))) << fixture << ": cut short";
    EXPECT_FALSE(session.RestoreRangeCell(b2 + b2)) << fixture << ": two cells";
  }
}

}  // namespace
}  // namespace tessaly::workbook
