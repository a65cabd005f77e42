/*
 * Drives a session over fake engines, so that its rules on order, ranges, failures and files can
 * be tested without parsing a real workbook. The fixture writes small files that start with a
 * format's signature and gives the session openers that log each call and hand back a fake
 * workbook. Fake and test share one book: the test sets its switches to force failures and
 * inspects its cells and its list of saves afterwards. The working order is start, attach, open,
 * select a sheet, set the range's start and then its end, and only then read, write or save; many
 * tests break that order on purpose.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::workbook {
namespace {

namespace fs = std::filesystem;

// What a fake engine holds and what the session did to it.
struct FakeBook {
  // The grid is the limit for valid addresses; a test swaps in the smaller one to check the edges
  // of the other format.
  GridSize grid = kXlsxGrid;
  // Sheets count from 1, so 2 is the last valid index and 3 is already out of range.
  int sheets = 2;
  // Keys use the form FormatCellAddress gives, so "$a$2" finds the entry stored under "A2".
  std::map<std::pair<int, std::string>, std::string> cells;  // (sheet, "A2") -> text
  bool writable = true;
  bool saves = true;
  // Makes reads, writes and saves throw, while the grid and sheet queries keep answering.
  bool throws = false;
  bool writesPartThenThrows = false;  // a save that dies halfway through its file
  // Gets a path only when a save succeeds, so its size counts the good saves.
  std::vector<std::string> savedTo;
};

// Each open makes a new object over the same book. Cells thus survive a close and reopen, and the
// test can still look at them once the session has dropped its workbook.
class FakeWorkbook : public WorkbookFile {
 public:
  explicit FakeWorkbook(std::shared_ptr<FakeBook> book) : book_(std::move(book)) {}
  GridSize Grid() const override { return book_->grid; }
  int SheetCount() const override { return book_->sheets; }
  std::vector<SheetInfo> Sheets() const override {
    std::vector<SheetInfo> sheets;
    for (int i = 1; i <= book_->sheets; ++i)
      sheets.push_back({"Sheet" + std::to_string(i), SheetKind::Worksheet});
    return sheets;
  }
  std::string ReadCell(int sheet, CellRef cell) override {
    MaybeThrow();
    const auto it = book_->cells.find({sheet, FormatCellAddress(cell)});
    // An absent cell reads as empty text, the same as one that holds an empty string.
    return it == book_->cells.end() ? std::string() : it->second;
  }
  Outcome WriteCell(int sheet, CellRef cell, std::string_view text) override {
    // Both failure checks come before the map is touched, so a failed write leaves the cell as it
    // was.
    MaybeThrow();
    if (!book_->writable) return Error::Make(ErrorCode::CannotWrite, "shared formula anchor");
    book_->cells[{sheet, FormatCellAddress(cell)}] = std::string(text);
    return {};
  }
  // The fake stores a cell as its text.
  Expected<std::string> StoredCell(int sheet, CellRef cell) override {
    return ReadCell(sheet, cell);
  }
  Outcome RestoreCell(int sheet, CellRef cell, std::string_view stored) override {
    // Going through WriteCell means a restore obeys the same switches: it fails on a book that is
    // not writable. Restoring a cell that was absent stores an empty text, which reads the same.
    return WriteCell(sheet, cell, stored);
  }
  // The switches are tried in a fixed order: a throw before anything is written, a throw after the
  // first bytes, a failure returned as a result, and last a success that only records the path.
  Outcome SaveTo(platform::OutputFile& out) override {
    MaybeThrow();
    if (book_->writesPartThenThrows) {
      (void)out.Write("PK");
      // Thrown after Write has been called, so the session has to clean up a file the engine had
      // begun.
      throw std::bad_alloc();
    }
    // The offset is kept apart from the text; the session's reason joins them as "zip entry CRC
    // mismatch at offset 1234".
    if (!book_->saves) return Error::At(ErrorCode::CheckFailed, 1234, "zip entry CRC mismatch");
    book_->savedTo.push_back(out.Path());
    return {};
  }

 private:
  void MaybeThrow() const {
    // This exception reaches the user as the reason "out of memory".
    if (book_->throws) throw std::bad_alloc();
  }
  std::shared_ptr<FakeBook> book_;
};

class WorkbookSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Process id and test name together give each test a folder of its own, even when several
    // processes run at once.
    dir_ = fs::temp_directory_path() /
           ("wbsession-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an aborted run could bear the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only the leading signature matters: the fake openers never parse what follows it.
    xlsxPath_ = WriteFile("book.xlsx", std::string("PK\3\4rest", 8));
    xlsPath_ = WriteFile("book.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest");
    // A2 differs between the sheets, so a read shows which sheet it went to.
    book_->cells[{1, "A2"}] = "hello";
    book_->cells[{2, "A2"}] = "second";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The unnamed stream closes at the end of the statement, so the bytes are on file before the
    // path is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The returned openers point back to this fixture, so a session that uses them must not outlive
  // it.
  EngineOpeners Openers() {
    auto open = [this](const char* engine) {
      // The engine name is captured by value and points to a string literal, so it stays valid
      // after Openers returns.
      return [this, engine](InputFilePointer file, const ReadHint& hint) {
        hints_.push_back(hint);
        // An opener receives an open file and no path, so the name is looked up through the
        // descriptor's link in /proc.
        const fs::path path =
            fs::read_symlink("/proc/self/fd/" + std::to_string(file->Descriptor()));
        // Logged ahead of the failure switches, so an open that fails still shows that its engine
        // was called.
        opened_.push_back(std::string(engine) + " " + path.filename().string());
        // An engine can fail in two ways, by returning an error with no workbook or by throwing;
        // the session must turn both into a failed open.
        if (openFails_)
          return OpenResult{nullptr, Error::Make(ErrorCode::Unsupported, "encrypted package")};
        if (openThrows_) throw std::runtime_error("engine fault");
        return OpenResult{std::make_unique<FakeWorkbook>(book_), {}};
      };
    };
    // The order matters: the zip engine first, then the compound-file engine.
    return {open("zip"), open("compound")};
  }

  // The end goes last because setting it builds the range from the start address already held.
  static void SetRange(WorkbookSession& session, const std::string& address) {
    session.SetRangeStart(address);
    session.SetRangeEnd(address);
  }

  void OpenUnselected(WorkbookSession& session, const std::string& path) {
    // A failed ASSERT in a helper leaves only the helper; the calling test carries on and reports
    // its own failures.
    ASSERT_TRUE(session.StartApplication());
    session.SetApplicationVisible(false);
    ASSERT_TRUE(session.AttachWorkbooks());
    ASSERT_TRUE(session.OpenWorkbook(path));
  }
  void OpenUnselected(WorkbookSession& session) { OpenUnselected(session, xlsxPath_); }

  // The batch's road up to the read: start, attach, open, sheet 1, one-cell range.
  void OpenAt(WorkbookSession& session, const std::string& path, const std::string& address) {
    OpenUnselected(session, path);
    // Selecting the sheet after the range would leave no usable range.
    session.SelectSheet(1);
    SetRange(session, address);
  }

  fs::path dir_;
  std::string xlsxPath_;
  std::string xlsPath_;
  // GoogleTest builds a new fixture for each test, so the book, the logs and the switches start
  // fresh; tests that loop over cases must reset them by hand.
  std::shared_ptr<FakeBook> book_ = std::make_shared<FakeBook>();
  std::vector<std::string> opened_;
  std::vector<ReadHint> hints_;  // what each open told its engine
  bool openFails_ = false;
  bool openThrows_ = false;
};

// The one straight run through the whole order, from start to release; the later tests each bend a
// part of it.
TEST_F(WorkbookSessionTest, TheBatchRoadReadsWritesAndSaves) {
  WorkbookSession session(Openers());
  OpenAt(session, xlsxPath_, "A2");
  EXPECT_EQ(session.ReadRangeValue(), "hello");
  EXPECT_TRUE(session.WriteRangeValue("new"));
  EXPECT_EQ(session.ReadRangeValue(), "new");
  EXPECT_TRUE(session.SaveWorkbookAs(dir_ / "out.xlsx"));
  // Comparing the whole list also proves that the engine saved once and to the path asked for.
  EXPECT_EQ(book_->savedTo, std::vector<std::string>{(dir_ / "out.xlsx").string()});
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  session.QuitApplication();
  session.ReleaseApplication();
}

// Names and contents are crossed on purpose: zip bytes under .xls go to the zip engine. A
// signature must be complete, so three of its four bytes or seven of its eight are refused, and it
// must stand at the very start: in spanned.xlsx "PK\3\4" appears only at offset 4.
TEST_F(WorkbookSessionTest, TheEngineIsChosenByTheFirstBytesNotTheName) {
  const std::string fifo = (dir_ / "fifo.xlsx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string engine;  // empty: not opened
  } cases[] = {
      {xlsxPath_, "zip book.xlsx"},
      {xlsPath_, "compound book.xls"},
      {WriteFile("zip-named.xls", std::string("PK\3\4", 4)), "zip zip-named.xls"},
      {WriteFile("cfb-named.xlsx", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), "compound cfb-named.xlsx"},
      {WriteFile("short.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A"), ""},
      {WriteFile("short.xlsx", "PK\3"), ""},
      {WriteFile("empty.xlsx", ""), ""},
      {WriteFile("text.xls", "just some text"), ""},
      {WriteFile("spanned.xlsx", "PK\x07\x08PK\3\4"), ""},
      {(dir_ / "missing.xlsx").string(), ""},
      {dir_.string(), ""},
      {fifo, ""},  // must not block
      {"/dev/null", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The log belongs to the fixture and would otherwise still hold the case before.
    opened_.clear();
    WorkbookSession session(Openers());
    ASSERT_TRUE(session.StartApplication());
    ASSERT_TRUE(session.AttachWorkbooks());
    EXPECT_EQ(session.OpenWorkbook(c.path), !c.engine.empty()) << c.path;
    // For a refused file the log must be empty: the session turned it away without calling an
    // engine.
    EXPECT_EQ(opened_,
              c.engine.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.engine})
        << c.path;
  }
}

// The cells the caller will read reach the engine of either format as given; an open
// without them tells none.
TEST_F(WorkbookSessionTest, TheReadHintReachesTheEngine) {
  // The positions are not in sheet order, so the comparison below would also notice sorting.
  const ReadHint hint{1, {"E50000", "A2"}};
  for (const std::string& path : {xlsxPath_, xlsPath_}) {
    hints_.clear();
    WorkbookSession session(Openers());
    ASSERT_TRUE(session.StartApplication());
    ASSERT_TRUE(session.AttachWorkbooks());
    ASSERT_TRUE(session.OpenWorkbook(path, nullptr, hint));
    // A second open in the same session, without a hint, shows that the first hint is not carried
    // over.
    ASSERT_TRUE(session.OpenWorkbook(path));
    // Stops here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(hints_.size(), 2u) << path;
    EXPECT_EQ(hints_[0].sheet, 1) << path;
    EXPECT_EQ(hints_[0].positions, hint.positions) << path;
    EXPECT_EQ(hints_[1].sheet, 0) << path;
    EXPECT_TRUE(hints_[1].positions.empty()) << path;
  }
}

// A read takes the cell at the start address, so B3 to A2 gives "b3" and A2 to B3 gives "hello",
// while a write needs a range of exactly one cell. Either address being empty or malformed leaves
// no range. The last rows probe the grids: IV65536 is the final cell of the .xls grid, and IW1 and
// A65537 are one column and one row beyond it.
TEST_F(WorkbookSessionTest, RangesFromTheTwoAddresses) {
  book_->cells[{1, "B3"}] = "b3";
  const struct {
    GridSize grid;
    std::string start;
    std::string end;
    std::string read;
    bool writes;
  } cases[] = {
      {kXlsxGrid, "A2", "A2", "hello", true},
      {kXlsxGrid, "$a$2", "A2", "hello", true},
      {kXlsxGrid, "B3", "B3", "b3", true},
      {kXlsxGrid, "C9", "C9", "", true},  // an empty cell
      {kXlsxGrid, "A2", "B3", "hello", false},
      {kXlsxGrid, "B3", "A2", "b3", false},
      {kXlsxGrid, "", "A2", "", false},
      {kXlsxGrid, "A2", "", "", false},
      {kXlsxGrid, "A0", "A0", "", false},
      {kXlsxGrid, "A2 ", "A2 ", "", false},
      {kXlsxGrid, "XFD1048576", "XFD1048576", "", true},
      {kXlsGrid, "IV65536", "IV65536", "", true},
      {kXlsGrid, "IW1", "IW1", "", false},
      {kXlsGrid, "A65537", "A65537", "", false},
  };
  for (const auto& c : cases) {
    // Rows that write put "w" into the shared book, so the cells are set back for the next row; C9
    // has to be absent again to count as empty.
    book_->cells[{1, "A2"}] = "hello";
    book_->cells[{1, "B3"}] = "b3";
    book_->cells.erase({1, "C9"});
    // The fake reports its grid from the shared book, so this is set before the session opens the
    // file.
    book_->grid = c.grid;
    WorkbookSession session(Openers());
    OpenUnselected(session);
    session.SelectSheet(1);
    session.SetRangeStart(c.start);
    session.SetRangeEnd(c.end);
    const std::string where = "\"" + c.start + "\", \"" + c.end + "\"";
    EXPECT_EQ(session.ReadRangeValue(), c.read) << where;
    EXPECT_EQ(session.WriteRangeValue("w"), c.writes) << where;
  }
}

TEST_F(WorkbookSessionTest, NothingIsReadWrittenOrSavedOutOfOrder) {
  // Each case runs a road that leaves no usable range; the session must then read
  // empty and write nothing, and save only where a sheet of an open workbook is current.
  const struct {
    const char* name;
    // Saving needs a current sheet but no range, which is why some roads can save though they can
    // neither read nor write.
    bool saves;
    // The roads capture nothing and get the session and the fixture as arguments. An ASSERT that
    // fails inside one leaves only that road.
    std::function<void(WorkbookSession&, WorkbookSessionTest&)> road;
  } cases[] = {
      {"no application", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         // The calls go on after the refusals to show that selecting a sheet and setting a range
         // without a workbook have no effect.
         EXPECT_FALSE(s.AttachWorkbooks());
         EXPECT_FALSE(s.OpenWorkbook(t.xlsxPath_));
         s.SelectSheet(1);
         SetRange(s, "A2");
       }},
      {"start fails", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         s.SetStartFailsForTesting(true);
         EXPECT_FALSE(s.StartApplication());
         EXPECT_FALSE(s.AttachWorkbooks());
         EXPECT_FALSE(s.OpenWorkbook(t.xlsxPath_));
       }},
      {"not attached", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         ASSERT_TRUE(s.StartApplication());
         EXPECT_FALSE(s.OpenWorkbook(t.xlsxPath_));
         s.SelectSheet(1);
         SetRange(s, "A2");
       }},
      {"after quit", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         s.QuitApplication();
         EXPECT_FALSE(s.AttachWorkbooks());
       }},
      {"no sheet selected", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenUnselected(s);
         SetRange(s, "A2");
       }},
      {"range set before the sheet", true,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenUnselected(s);
         // The end is set while no sheet is current, so no range is built, and selecting a sheet
         // afterwards does not build one.
         SetRange(s, "A2");
         s.SelectSheet(1);
       }},
      {"failed open after a good one", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         t.openFails_ = true;
         // A failed open also gives up the workbook held before it. If the old one lingered, the
         // next two calls would rebuild a range on it from the start address "A2".
         EXPECT_FALSE(s.OpenWorkbook(t.xlsPath_));
         s.SelectSheet(1);
         s.SetRangeEnd("A2");
       }},
      {"unknown file after a good one", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         // Here the first bytes match no format, so the open fails before an engine is called; the
         // earlier workbook is gone all the same.
         EXPECT_FALSE(s.OpenWorkbook(t.WriteFile("x.xlsx", "not a workbook")));
         s.SelectSheet(1);
         s.SetRangeEnd("A2");
       }},
      {"engine throws while opening", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.openThrows_ = true;
         ASSERT_TRUE(s.StartApplication());
         ASSERT_TRUE(s.AttachWorkbooks());
         // The engine's exception must end as a false result and not escape to the caller.
         EXPECT_FALSE(s.OpenWorkbook(t.xlsxPath_));
         s.SelectSheet(1);
         SetRange(s, "A2");
       }},
      {"closed", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         s.CloseAllWorkbooks();
       }},
      {"released", false,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         s.ReleaseWorkbooks();
       }},
      {"addresses dropped by the release", true,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         s.ReleaseWorkbooks();
         ASSERT_TRUE(s.AttachWorkbooks());
         ASSERT_TRUE(s.OpenWorkbook(t.xlsxPath_));
         s.SelectSheet(1);
         // With the start forgotten, the end alone makes no range, but the selected sheet still
         // allows a save.
         s.SetRangeEnd("A2");  // the start address is gone
       }},
      {"a rejected address drops the old range", true,
       [](WorkbookSession& s, WorkbookSessionTest& t) {
         t.OpenAt(s, t.xlsxPath_, "A2");
         // Falling back to the last good range would send a write to A2, a cell the caller no
         // longer asked for.
         s.SetRangeStart("A0");
         s.SetRangeEnd("A0");
       }},
  };
  for (const auto& c : cases) {
    // The roads share one book and one set of switches, so what an earlier road changed is put
    // back first.
    book_->cells[{1, "A2"}] = "hello";
    book_->savedTo.clear();
    fs::remove(dir_ / "out.xlsx");  // the fake's saves create their file as the engines' do
    openFails_ = openThrows_ = false;
    WorkbookSession session(Openers());
    c.road(session, *this);
    EXPECT_EQ(session.ReadRangeValue(), "") << c.name;
    EXPECT_FALSE(session.WriteRangeValue("changed")) << c.name;
    EXPECT_EQ(session.SaveWorkbookAs(dir_ / "out.xlsx"), c.saves) << c.name;
    // Looks into the book directly, because the session reads as empty here and could not show a
    // stray write.
    EXPECT_EQ(book_->cells[std::make_pair(1, std::string("A2"))], "hello") << c.name;
    EXPECT_EQ(book_->savedTo.size(), c.saves ? 1u : 0u) << c.name;
  }
}

TEST_F(WorkbookSessionTest, SheetSelectionStaysOnABadIndex) {
  WorkbookSession session(Openers());
  OpenAt(session, xlsxPath_, "A2");
  // Index 2 is valid and becomes current; the other four are out of range and must leave it
  // selected.
  for (int index : {2, 0, -1, 3, 1000}) session.SelectSheet(index);
  // The start is still "A2" from the opening steps, so setting the end builds the range anew, now
  // on sheet 2.
  session.SetRangeEnd("A2");
  EXPECT_EQ(session.ReadRangeValue(), "second");
  // The range stays on the sheet it was built on.
  session.SelectSheet(1);
  EXPECT_EQ(session.ReadRangeValue(), "second");
}

// Walks one session through a failed open, write and save and then through exceptions, checking
// that each failure replaces the reason before it and that a success clears it.
TEST_F(WorkbookSessionTest, EngineFailuresAreResultsWithTheirReasons) {
  WorkbookSession session(Openers());
  openFails_ = true;
  ASSERT_TRUE(session.StartApplication());
  ASSERT_TRUE(session.AttachWorkbooks());
  EXPECT_FALSE(session.OpenWorkbook(xlsPath_));
  EXPECT_EQ(session.LastFailureReason(), "encrypted package");
  openFails_ = false;
  // Starts and attaches once more on the same session; the successful open empties the reason.
  OpenAt(session, xlsPath_, "A2");
  EXPECT_EQ(session.LastFailureReason(), "");
  book_->writable = false;
  EXPECT_FALSE(session.WriteRangeValue("x"));
  EXPECT_EQ(session.LastFailureReason(), "shared formula anchor");
  book_->saves = false;
  EXPECT_FALSE(session.SaveWorkbookAs(dir_ / "out.xls"));
  EXPECT_EQ(session.LastFailureReason(), "zip entry CRC mismatch at offset 1234");
  // The engine reported its failure as a result, and the file begun for the save must be gone just
  // as after an exception.
  EXPECT_FALSE(fs::exists(dir_ / "out.xls"));
  book_->throws = true;
  // A read has no result to fail with, so an engine that throws shows as empty text.
  EXPECT_EQ(session.ReadRangeValue(), "");
  EXPECT_FALSE(session.WriteRangeValue("x"));
  EXPECT_FALSE(session.SaveWorkbookAs(dir_ / "out.xls"));
  EXPECT_EQ(session.LastFailureReason(), "out of memory");
  // The session stays usable for the next workbook.
  book_->throws = false;
  book_->writable = book_->saves = true;
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  ASSERT_TRUE(session.AttachWorkbooks());
  ASSERT_TRUE(session.OpenWorkbook(xlsxPath_));
  session.SelectSheet(1);
  SetRange(session, "A2");
  EXPECT_TRUE(session.WriteRangeValue("x"));
  // The reason is still checked after this save, so a leftover "out of memory" would be noticed.
  EXPECT_TRUE(session.SaveWorkbookAs(dir_ / "out.xlsx"));
  EXPECT_EQ(session.LastFailureReason(), "");
}

// Cleaning up depends on who created the file: one the save itself made is removed when the engine
// throws, one that stood there before is kept, though both calls return false.
TEST_F(WorkbookSessionTest, ASaveThatThrowsLeavesNoPartialFileAndSparesOthers) {
  WorkbookSession session(Openers());
  OpenAt(session, xlsxPath_, "A2");
  book_->writesPartThenThrows = true;
  const fs::path fresh = dir_ / "new.xlsx.tmp";
  EXPECT_FALSE(session.SaveWorkbookAs(fresh));
  EXPECT_FALSE(fs::exists(fresh));
  // A file that was there before the call is never the session's to remove.
  const fs::path taken = dir_ / "taken.xlsx.tmp";
  std::ofstream(taken) << "someone else's";
  EXPECT_FALSE(session.SaveWorkbookAs(taken));
  EXPECT_TRUE(fs::exists(taken));
}

// A second start leaves nothing of the old workbook to read or write, but the session can be
// attached again straight away.
TEST_F(WorkbookSessionTest, StartingAgainDropsTheWorkbookHeld) {
  WorkbookSession session(Openers());
  OpenAt(session, xlsxPath_, "A2");
  ASSERT_TRUE(session.StartApplication());
  EXPECT_EQ(session.ReadRangeValue(), "");
  EXPECT_FALSE(session.WriteRangeValue("x"));
  EXPECT_TRUE(session.AttachWorkbooks());
}

// Both paths can be opened for reading, so a successful open proves nothing and the kind of file
// must be checked; reading /dev/zero would never reach an end.
TEST(WorkbookInput, OpensOnlyRegularFiles) {
  for (const char* path : {"/dev/zero", "/"}) {
    const auto opened = OpenWorkbookInput(path);
    // Must be an ASSERT: error() below has a meaning only when the open failed.
    ASSERT_FALSE(opened) << path;
    EXPECT_EQ(opened.error().Describe(), "not a regular file") << path;
  }
}

}  // namespace
}  // namespace tessaly::workbook
