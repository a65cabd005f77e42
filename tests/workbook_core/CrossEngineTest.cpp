// The same texts written through the session into an .xls and an .xlsx workbook must
// read back the same from both engines, and be stored as the same kind of value.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "workbook/WorkbookSession.h"

namespace tessaly::workbook {
namespace {

namespace fs = std::filesystem;

// The kinds of cell a case writes into; each fixture says where it has them.
enum class Slot { Text, Number, Date, TextFormat, Formula, MissingCell, MissingRow };

// Lookups use at(), which throws on a slot without an entry, so a new Slot used by a case needs a
// cell in both fixtures.
struct Fixture {
  std::string path;
  std::map<Slot, std::string> cells;
};

const Fixture kFixtures[] = {
    {TESSALY_FIXTURES_DIR "/xls/xlwt_cells.xls",
     {{Slot::Text, "A1"},
      {Slot::Number, "B1"},
      {Slot::Date, "D1"},
      {Slot::TextFormat, "A4"},
      {Slot::Formula, "G1"},
      {Slot::MissingCell, "J1"},
      {Slot::MissingRow, "A6"}}},
    {TESSALY_FIXTURES_DIR "/xlsx/hand.xlsx",
     {{Slot::Text, "B2"},
      {Slot::Number, "B3"},
      {Slot::Date, "B4"},
      {Slot::TextFormat, "B7"},
      {Slot::Formula, "B6"},
      {Slot::MissingCell, "B8"},
      {Slot::MissingRow, "B12"}}},
};

// The text must read back unchanged, and stored must equal the word the outside reader prints for
// that cell.
struct WriteCase {
  Slot slot;
  std::string text;
  const char* stored;  // the kind an independent reader sees: text, number, date, empty
};

// A text becomes a number just where nothing is lost: "123.5" does, while "007" would lose its
// zeros. In a date cell "45296" stays text, since in the 1900 date system that number means 5
// January 2024. 32767 characters is the longest text a cell takes.
std::vector<WriteCase> Cases() {
  return {
      {Slot::Text, "plain", "text"},
      {Slot::Text, "你好，世界", "text"},
      {Slot::Text, "123.5", "number"},
      {Slot::Text, "007", "text"},
      {Slot::Text, "=A1", "text"},
      {Slot::Text, "", "empty"},
      {Slot::Text, "2024/1/5", "text"},  // a date only where the format is a date
      {Slot::Text, "a&b<c>\r\nd\t_x0041_\x01", "text"},
      {Slot::Text, std::string(32767, 'x'), "text"},
      {Slot::Text,
       [] {
         // Each of these characters takes three bytes in UTF-8, so the text is 98301 bytes long
         // yet still 32767 characters, which shows that the limit does not count bytes.
         std::string s;
         for (int i = 0; i < 32767; ++i) s += "中";
         return s;
       }(),
       "text"},
      {Slot::Number, "hello", "text"},
      {Slot::Number, "", "empty"},
      {Slot::Date, "2024/1/5", "date"},
      {Slot::Date, "2024/1/5 8:05:00", "date"},
      {Slot::Date, "45296", "text"},
      {Slot::TextFormat, "100", "text"},
      {Slot::Formula, "plain", "text"},
      {Slot::MissingCell, "1E+15", "number"},
      {Slot::MissingRow, "新行", "text"},
  };
}

// The batch's road up to the read: start, attach, open, sheet 1, one-cell range.
bool OpenAtCell(WorkbookSession& session, const std::string& path, const std::string& cell) {
  // The steps run in this order and stop at the first failure; no range is set unless the workbook
  // is open.
  if (!session.StartApplication() || !session.AttachWorkbooks() || !session.OpenWorkbook(path)) {
    return false;
  }
  session.SelectSheet(1);
  session.SetRangeStart(cell);
  session.SetRangeEnd(cell);
  return true;
}

// Reads through a new session, so the answer comes from the saved file. The failure text matches
// none of the cases and therefore fails the caller's comparison.
std::string ReadBack(const std::string& path, const std::string& cell) {
  WorkbookSession session;
  return OpenAtCell(session, path, cell) ? session.ReadRangeValue() : "<cannot open>";
}

class CrossEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cross-engine-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind; a missing
    // directory is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CrossEngineTest, BothEnginesReadBackWhatWasWrittenAndStoreTheSameKind) {
  // These three grow together, one entry per written file, so that line n of the reader's output
  // can be matched with kind n and label n.
  std::string oracleInput;
  std::vector<std::string> expectedKinds;
  std::vector<std::string> labels;
  const auto cases = Cases();
  for (const Fixture& fixture : kFixtures) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const WriteCase& c = cases[i];
      const std::string cell = fixture.cells.at(c.slot);
      // Cut to 20 bytes so that a failure on the longest texts does not flood the log.
      const std::string label = fs::path(fixture.path).filename().string() + " " + cell + " \"" +
                                c.text.substr(0, 20) + "\"";
      // The case number and the fixture name make each output unique, for example "0hand.xlsx".
      // The files must stay in place until the reader runs after both loops.
      const std::string out =
          (dir_ / (std::to_string(i) + fs::path(fixture.path).filename().string())).string();
      WorkbookSession session;
      ASSERT_TRUE(OpenAtCell(session, fixture.path, cell)) << label;
      EXPECT_TRUE(session.WriteRangeValue(c.text)) << label;
      // Read once before saving and again from the file below, which tells a wrong write from a
      // wrong save.
      EXPECT_EQ(session.ReadRangeValue(), c.text) << label;
      ASSERT_TRUE(session.SaveWorkbookAs(out)) << label;
      session.CloseAllWorkbooks();
      session.ReleaseWorkbooks();
      EXPECT_EQ(ReadBack(out, cell), c.text) << label << " after saving";
      oracleInput += out + "\t" + cell + "\n";
      expectedKinds.push_back(c.stored);
      labels.push_back(label);
    }
  }
  // One run of the independent readers for all the files.
  const fs::path list = dir_ / "cells.txt";
  const fs::path kinds = dir_ / "kinds.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // list before the command reads it.
  std::ofstream(list) << oracleInput;
  const std::string command = "/usr/bin/python3 '" TESSALY_TEST_SOURCE_DIR "/read_cells.py' < '" +
                              list.string() + "' > '" + kinds.string() + "'";
  // A failed run stops the test here, as its output could not be matched line by line.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(kinds);
  for (std::size_t i = 0; i < expectedKinds.size(); ++i) {
    // Declared inside the loop so that a missing output line leaves it blank, which differs from
    // the word "empty" and fails, instead of repeating the previous kind.
    std::string kind;
    std::getline(in, kind);
    EXPECT_EQ(kind, expectedKinds[i]) << labels[i];
  }
}

TEST_F(CrossEngineTest, BothRefuseTheSameTexts) {
  // One character more than the longest text the other test expects to be accepted.
  const std::string tooLong(32768, 'x');
  for (const Fixture& fixture : kFixtures) {
    for (Slot slot : {Slot::Text, Slot::MissingRow}) {
      const std::string cell = fixture.cells.at(slot);
      WorkbookSession session;
      ASSERT_TRUE(OpenAtCell(session, fixture.path, cell)) << fixture.path;
      // A refused write must leave the cell reading as it did, both where it held text and where
      // its row does not exist.
      const std::string before = session.ReadRangeValue();
      EXPECT_FALSE(session.WriteRangeValue(tooLong)) << fixture.path << " " << cell;
      EXPECT_EQ(session.ReadRangeValue(), before) << fixture.path << " " << cell;
    }
  }
}

}  // namespace
}  // namespace tessaly::workbook
