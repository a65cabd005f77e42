// The journal of a run against a kill at any moment: no workbook is swapped or moved out
// before its lines are synced, and a line that cannot be written or synced keeps it
// unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "batch/RunJournal.h"
#include "batch/SavedFile.h"
#include "platform/FileOps.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

const std::vector<std::string> kWorkbooks = {"a.xls", "b.xlsx"};

struct JournalTree {
  JournalTree() {
    CopyFixture("january.xls", Workbook("a.xls"));
    CopyFixture("january.xlsx", Workbook("b.xlsx"));
  }
  std::string Workbook(const std::string& name) const {
    return std::filesystem::absolute(scan / name).string();
  }
  RunResult Run(bool moveOut, std::size_t jobs = 1) {
    batch::CommandInputs inputs = FindReplaceInputs("一月", "1月");
    inputs.filePattern = "*.xls*";
    inputs.moveOut = moveOut;
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.jobs = jobs;
    environment.moveOutFolder = moved.Path();
    environment.journal = &journal;
    return RunStartCommand(inputs, scan.Path(), environment);
  }
  TempDir scan, moved, state;
  batch::RunJournal journal{state / "run.jsonl"};
};

bool Names(const std::vector<batch::JournalEntry>& entries, const std::string& path) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const batch::JournalEntry& e) { return e.path == path; });
}

// A kill or a power cut takes effect between any two calls; the journal as it stood at
// its last sync before the swap, and before the move out of the scanned folder, must
// already name the workbook, one workbook at a time as with several finished together.
TEST(RunJournalTest, NoWorkbookIsSwappedOrMovedOutBeforeItsLinesAreSynced) {
  for (const auto& [moveOut, jobs] : {std::pair{false, 1}, {true, 1}, {false, 4}, {true, 4}}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    JournalTree t;
    std::vector<std::string> unnamed, renames;
    std::size_t syncedSize = 0;  // the journal's bytes at its last sync
    platform::fault::BeforeEachCall([&](const std::string& operation, const std::string& path) {
      if (operation == "Sync" && path == t.journal.Path()) syncedSize = ReadBytes(path).size();
      if (operation.rfind("Rename", 0) != 0) return;
      const std::string from = path.substr(0, path.find(" -> ")),
                        to = path.substr(path.find(" -> ") + 4);
      for (const std::string& name : kWorkbooks) {
        const std::string workbook = t.Workbook(name);
        if (to != workbook && from != workbook) continue;
        renames.push_back(path);
        if (!Names(batch::ParseJournal(ReadBytes(t.journal.Path()).substr(0, syncedSize)),
                   workbook))
          unnamed.push_back(path);
      }
    });
    const RunResult run = t.Run(moveOut, jobs);
    platform::fault::BeforeEachCall({});
    EXPECT_EQ(renames.size(), moveOut ? 4u : 2u) << "move out " << moveOut;
    EXPECT_TRUE(unnamed.empty()) << "move out " << moveOut << ": " << unnamed.front();
    // Once done, each workbook has its confirmed line alone, saying where it went.
    const std::vector<batch::JournalEntry> entries =
        batch::ParseJournal(ReadBytes(t.journal.Path()));
    ASSERT_EQ(entries.size(), 2u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_FALSE(entries[i].intended);
      EXPECT_EQ(entries[i].movedTo, moveOut ? t.moved / kWorkbooks[i] : std::string());
      EXPECT_EQ(entries[i].saved,
                batch::SavedFileAt(moveOut ? t.moved / kWorkbooks[i] : t.Workbook(kWorkbooks[i])));
    }
  }
}

// A large file hashed as it is written is told by the same size, time and digest as the
// finished file read back, and as the file found on disk; the digest is SHA-256's.
TEST(RunJournalTest, AFileHashedAsItIsWrittenIsToldAsTheFinishedFileReadBack) {
  TempDir dir;
  platform::OutputFile out;
  ASSERT_EQ(out.CreateNew(dir / "new"), 0);
  batch::GrowingFileDigest growing(out);
  std::string bytes;
  for (std::size_t i = 0; i < (5u << 20) + 333; ++i) bytes += static_cast<char>(i * 7 % 256);
  for (std::size_t at = 0; at < bytes.size(); at += 300001)
    ASSERT_EQ(out.Write(std::string_view(bytes).substr(at, 300001)), 0);
  const timespec modified{1700000000, 5};
  const std::optional<batch::SavedFile> hashed = growing.Of(out.Size(), modified);
  ASSERT_TRUE(hashed);
  EXPECT_EQ(hashed, batch::SavedFileOf(out, modified));
  EXPECT_EQ(hashed->size, bytes.size());
  EXPECT_EQ(hashed->sha256, "f72d4d7c3d49245ded57760cfc1c6b0e821b9b7d04bbf46980290669737c4c76");
  const std::optional<batch::SavedFile> found = batch::SavedFileAt(dir / "new");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->sha256, hashed->sha256);
}

TEST(RunJournalTest, AJournalLineThatCannotBeWrittenKeepsTheWorkbookUnchanged) {
  // The first write into the journal, found by a run that records its calls.
  long firstJournalWrite = 0;
  {
    JournalTree t;
    platform::fault::Reset();
    platform::fault::RecordCalls(true);
    t.Run(false);
    const std::vector<std::string> calls = platform::fault::RecordedCalls();
    platform::fault::RecordCalls(false);
    const auto it = std::find(calls.begin(), calls.end(), "Write " + t.journal.Path());
    ASSERT_NE(it, calls.end());
    firstJournalWrite = it - calls.begin() + 1;
  }
  JournalTree t;
  const FileSnapshot before = Snapshot(t.Workbook("a.xls"));
  platform::fault::Reset();
  platform::fault::FailAtCall(firstJournalWrite, ENOSPC);
  const RunResult run = t.Run(false);
  platform::fault::Reset();
  ASSERT_EQ(run.reports.size(), 2u);
  EXPECT_EQ(run.lines.at(0), "【保存失败未修改】\r\n");
  EXPECT_FALSE(run.reports[0].changed);
  EXPECT_NE(run.reports[0].reason.find("journal"), std::string::npos) << run.reports[0].reason;
  EXPECT_TRUE(Snapshot(t.Workbook("a.xls")) == before);
  EXPECT_TRUE(run.reports[1].changed) << "the next workbook has its line";
  EXPECT_FALSE(Names(batch::ParseJournal(ReadBytes(t.journal.Path())), t.Workbook("a.xls")));
}

// Workbooks finished together have their intended lines written and synced once; when
// that sync fails, none of them may be swapped in, and each of them says so.
TEST(RunJournalTest, ASyncThatFailsKeepsEveryWorkbookOfItsGroupUnchanged) {
  TempDir scan, state;
  const std::vector<std::string> names = {"a.xls", "b.xls", "c.xls", "d.xls"};
  std::map<std::string, FileSnapshot> before;
  for (const std::string& name : names) {
    CopyFixture("january.xls", scan / name);
    before[std::filesystem::absolute(scan / name).string()] = Snapshot(scan / name);
  }
  batch::RunJournal journal{state / "run.jsonl"};
  std::mutex mutex;
  std::condition_variable othersSynced;
  std::size_t others = 0;
  bool failed = false;
  std::size_t syncedSize = 0;  // the journal's bytes at its last sync
  std::set<std::string> inFailedSync;
  platform::fault::Reset();
  platform::fault::BeforeEachCall([&](const std::string& operation, const std::string& path) {
    if (operation != "Sync") return;
    std::unique_lock<std::mutex> lock(mutex);
    if (path == journal.Path()) {
      // The first sync that would make lines of several workbooks durable fails.
      const std::string text = ReadBytes(path);
      std::set<std::string> named;
      for (const batch::JournalEntry& e : batch::ParseJournal(text.substr(syncedSize)))
        named.insert(e.path);
      syncedSize = text.size();
      if (failed || named.size() < 2) return;
      failed = true;
      inFailedSync = named;
      platform::fault::FailAtCall(1, EIO);
    } else if (path.find("/a修改") != std::string::npos) {
      // The first workbook's new file waits for the others', so that the run finds them
      // all finished when the first is.
      othersSynced.wait_for(lock, std::chrono::seconds(10), [&] { return others == 3; });
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
      ++others;
      othersSynced.notify_all();
    }
  });
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.jobs = 4;
  environment.journal = &journal;
  const RunResult run = RunStartCommand(FindReplaceInputs("一月", "1月"), scan.Path(), environment);
  platform::fault::Reset();
  ASSERT_GE(inFailedSync.size(), 2u);
  EXPECT_EQ(inFailedSync.size(), names.size()) << "the workbooks were finished together";
  ASSERT_EQ(run.reports.size(), names.size());
  for (const batch::WorkbookReport& report : run.reports) {
    SCOPED_TRACE(report.path);
    const std::string path = std::filesystem::absolute(report.path).string();
    if (!inFailedSync.count(path)) {
      EXPECT_TRUE(report.changed);
      continue;
    }
    EXPECT_EQ(report.line, "【保存失败未修改】\r\n");
    EXPECT_FALSE(report.changed);
    EXPECT_NE(report.reason.find("journal"), std::string::npos) << report.reason;
    EXPECT_TRUE(Snapshot(path) == before[path]);
  }
}

// A write of the journal that fails part way, as on a full disk, leaves part of a line:
// that workbook stays unchanged, and the lines written after it are still read, so a
// later workbook's intended line is there for an undo after a crash.
TEST(RunJournalTest, ALineCutByAFailedWriteCostsOnlyItsOwnWorkbook) {
  TempDir scan, state;
  for (const char* name : {"a.xls", "b.xls", "c.xls"}) CopyFixture("january.xls", scan / name);
  const FileSnapshot untouched = Snapshot(scan / "a.xls");
  batch::RunJournal journal{state / "run.jsonl"};
  bool failed = false;
  platform::fault::Reset();
  platform::fault::BeforeEachCall([&](const std::string& operation, const std::string& path) {
    if (operation != "Write" || path != journal.Path() || failed) return;
    failed = true;
    platform::fault::FailAtCallPartway(1, ENOSPC);
  });
  batch::CommandEnvironment environment = QuietEnvironment();
  environment.jobs = 1;
  environment.journal = &journal;
  const RunResult run = RunStartCommand(FindReplaceInputs("一月", "1月"), scan.Path(), environment);
  platform::fault::Reset();
  ASSERT_EQ(run.reports.size(), 3u);
  EXPECT_EQ(run.reports[0].line, "【保存失败未修改】\r\n");
  EXPECT_TRUE(Snapshot(scan / "a.xls") == untouched);
  EXPECT_TRUE(run.reports[1].changed);
  EXPECT_TRUE(run.reports[2].changed);
  // Every line but the cut one is read, the intended lines of b and c included.
  const std::string text = ReadBytes(journal.Path());
  std::size_t unreadable = 0;
  std::set<std::string> intended;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string_view line(text.data() + at, end - at);
    if (const auto entry = batch::ParseJournalLine(line)) {
      if (entry->intended) intended.insert(std::filesystem::path(entry->path).filename());
    } else if (!line.empty()) {
      ++unreadable;
    }
    at = end + 1;
  }
  EXPECT_EQ(unreadable, 1u);
  EXPECT_EQ(intended, (std::set<std::string>{"b.xls", "c.xls"}));
}

}  // namespace
}  // namespace tessaly::testing
