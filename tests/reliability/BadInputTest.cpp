// Hostile and broken inputs through the start command: each workbook gets its line, and
// every file the run cannot change is left as it was (bytes, mode, modification time).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/support/BatchRun.h"
#include "tests/support/TreeSnapshot.h"

namespace tessaly::testing {
namespace {

enum class Expect {
  CannotOpen,  // its line says so and it stays as it was
  Changed,     // a complete workbook holding the new value
  EitherWay,   // one of the two (a cut or flipped file may still be a workbook)
  NoLine,      // not collected by the scan, and left alone
  Vanished,    // removed after the scan: its line says it cannot be opened
  Swapped,     // replaced by a FIFO after the scan: the same line, and no wait on it
  Kept,        // a line saying it was not changed, and left as it was
};

struct Case {
  std::string relative;
  Expect expect;
};

// While the run lasts longer than a reader would wait, opens the FIFOs for writing and
// closes them again, which ends a read blocked on one; `fired` tells the test.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::vector<std::string> fifos)
      : fifos_(std::move(fifos)), thread_([this] { Watch(); }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
      fired_ = true;
      for (const std::string& fifo : fifos_) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      }
    }
  }
  std::vector<std::string> fifos_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

std::vector<std::size_t> CutLengths(std::size_t size) {
  std::set<std::size_t> lengths{1, 4, 8, 30, 76, 100, 511, 512, 513, 1024, 1536, 2048};
  for (std::size_t step = size / 40 + 1, n = step; n < size; n += step) lengths.insert(n);
  for (std::size_t back : {1, 2, 22, 98, 512}) {
    if (size > back) lengths.insert(size - back);
  }
  std::vector<std::size_t> out;
  for (std::size_t n : lengths) {
    if (n < size) out.push_back(n);
  }
  return out;
}

// Files cut at many lengths and with one bit flipped at seeded positions.
void AddDamagedCopies(const TempDir& tree, const std::string& source, const std::string& extension,
                      std::vector<Case>& cases) {
  const std::string bytes = BadFixture(source);
  for (std::size_t n : CutLengths(bytes.size())) {
    const std::string relative = "cut/" + std::to_string(n) + extension;
    WriteBytes(tree / relative, bytes.substr(0, n));
    cases.push_back({relative, Expect::EitherWay});
  }
  std::mt19937 random(7);
  for (int i = 0; i < 60; ++i) {
    const std::size_t bit = random() % (bytes.size() * 8);
    std::string flipped = bytes;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    const std::string relative = "flip/" + std::to_string(bit) + extension;
    WriteBytes(tree / relative, flipped);
    cases.push_back({relative, Expect::EitherWay});
  }
}

void AddFixtureCopies(const TempDir& tree,
                      const std::vector<std::pair<std::string, std::string>>& copies, Expect expect,
                      std::vector<Case>& cases) {
  for (const auto& [relative, fixture] : copies) {
    WriteBytes(tree / relative, BadFixture(fixture));
    cases.push_back({relative, expect});
  }
}

// Entries that are not plain files: a folder with a workbook's name (scanned as a
// folder), a FIFO (never waited on), links that loop or dangle, a folder link back into
// the tree (entered once).
void AddOddEntries(const TempDir& tree, const std::string& extension, std::vector<Case>& cases) {
  std::filesystem::create_directories(tree / ("a" + extension));
  cases.push_back({"a" + extension, Expect::NoLine});
  WriteBytes(tree / ("a" + extension + "/inner" + extension), BadFixture("intact" + extension));
  cases.push_back({"a" + extension + "/inner" + extension, Expect::Changed});
  ASSERT_EQ(mkfifo((tree / ("b" + extension)).c_str(), 0644), 0);
  cases.push_back({"b" + extension, Expect::CannotOpen});
  std::filesystem::create_directories(tree / "links");
  ASSERT_EQ(symlink(("loop2" + extension).c_str(), (tree / ("links/loop1" + extension)).c_str()),
            0);
  ASSERT_EQ(symlink(("loop1" + extension).c_str(), (tree / ("links/loop2" + extension)).c_str()),
            0);
  ASSERT_EQ(symlink("missing", (tree / ("links/dangling" + extension)).c_str()), 0);
  ASSERT_EQ(symlink("..", (tree / "links/up").c_str()), 0);
  for (const char* name : {"links/loop1", "links/loop2", "links/dangling"}) {
    cases.push_back({name + extension, Expect::CannotOpen});
  }
  cases.push_back({"links/up", Expect::NoLine});
}

// Names that are not valid UTF-8, or hold a newline or a carriage return.
void AddOddNames(const TempDir& tree, const std::string& extension, std::vector<Case>& cases) {
  for (const std::string& relative :
       {std::string("\xff\xfe-\xe5\x90") + extension, std::string("line\nbreak") + extension,
        std::string("cr\rname") + extension, std::string("\xc0\xaf/inner") + extension}) {
    WriteBytes(tree / relative, BadFixture("intact" + extension));
    cases.push_back({relative, Expect::Changed});
  }
}

// Names near the file system's limit of 255 bytes: the temporary name beside the
// workbook (and a lock file's name) would be longer, so those cannot be changed safely.
void AddLongNames(const TempDir& tree, const std::string& extension, std::vector<Case>& cases) {
  for (std::size_t length : {240u, 247u, 255u}) {
    const std::string name = std::string(length - extension.size(), 'n') + extension;
    WriteBytes(tree / ("long/" + name), BadFixture("intact" + extension));
    cases.push_back({"long/" + name, length <= 245 ? Expect::Changed : Expect::Kept});
  }
}

// The cases both scans share, for workbooks named with `extension`.
void AddCasesOfEveryFormat(const TempDir& tree, const std::string& extension,
                           std::vector<Case>& cases) {
  const std::string intact = "intact" + extension;
  WriteBytes(tree / ("empty" + extension), "");
  cases.push_back({"empty" + extension, Expect::CannotOpen});
  WriteBytes(tree / ("vanish" + extension), BadFixture(intact));
  cases.push_back({"vanish" + extension, Expect::Vanished});
  WriteBytes(tree / ("swap" + extension), BadFixture(intact));
  cases.push_back({"swap" + extension, Expect::Swapped});
  AddDamagedCopies(tree, intact, extension, cases);
  AddOddEntries(tree, extension, cases);
  AddOddNames(tree, extension, cases);
  AddLongNames(tree, extension, cases);
}

std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Runs the batch over the tree and checks every case, and that nothing else changed.
// Once the scan has collected them, removes the Vanished cases' files and puts a FIFO
// in place of the Swapped ones.
void ActOnScanned(const TempDir& tree, const std::vector<Case>& cases,
                  const std::vector<std::string>& scanned, std::set<std::string>& done) {
  for (const Case& c : cases) {
    const std::string path = tree / c.relative;
    if ((c.expect != Expect::Vanished && c.expect != Expect::Swapped) || done.contains(path) ||
        std::find(scanned.begin(), scanned.end(), path) == scanned.end()) {
      continue;
    }
    done.insert(path);
    std::remove(path.c_str());
    if (c.expect == Expect::Swapped) mkfifo(path.c_str(), 0644);
  }
}

void RunAndCheck(const TempDir& tree, const std::vector<Case>& cases, const std::string& pattern) {
  std::vector<std::string> fifos;
  for (const Case& c : cases) {
    struct stat st {};
    if ((lstat((tree / c.relative).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) ||
        c.expect == Expect::Swapped) {
      fifos.push_back(tree / c.relative);
    }
  }
  const TreeSnapshot before = TakeSnapshot(tree.Path());
  BatchOptions options;
  options.folder = tree.Path();
  options.pattern = pattern;
  std::set<std::string> acted;
  options.onPendingEvents = [&](std::size_t reached, const std::vector<std::string>& scanned) {
    if (reached == 0) ActOnScanned(tree, cases, scanned, acted);
  };
  BatchOutcome outcome;
  bool fifoBlocked = false;
  {
    FifoWatchdog watchdog(fifos);
    outcome = RunFindReplace(options);
    fifoBlocked = watchdog.Fired();
  }
  EXPECT_FALSE(fifoBlocked) << "the run waited on a FIFO";
  EXPECT_FALSE(outcome.ended);
  const TreeSnapshot after = TakeSnapshot(tree.Path());

  std::map<std::string, std::string> lineOf;
  for (const WorkbookLine& l : outcome.lines) {
    EXPECT_TRUE(lineOf.emplace(l.path, l.line).second) << "collected twice: " << Shown(l.path);
  }
  std::vector<std::string> allowed;
  std::set<std::string> known;
  int damagedOpened = 0, damagedRefused = 0;
  for (const Case& c : cases) {
    const std::string path = tree / c.relative;
    known.insert(path);
    SCOPED_TRACE(Shown(c.relative));
    const auto it = lineOf.find(path);
    const std::string line = it == lineOf.end() ? "<none>" : it->second;
    const bool untouched = before.contains(path) == after.contains(path) &&
                           (!before.contains(path) || before.at(path) == after.at(path));
    switch (c.expect) {
      case Expect::CannotOpen:
        EXPECT_EQ(line, kCannotOpen);
        EXPECT_TRUE(untouched);
        break;
      case Expect::Vanished:
        EXPECT_EQ(line, kCannotOpen);
        EXPECT_FALSE(after.contains(path));
        allowed.push_back(path);
        break;
      case Expect::Swapped:
        EXPECT_EQ(line, kCannotOpen);
        EXPECT_TRUE(after.contains(path) && S_ISFIFO(after.at(path).mode));
        allowed.push_back(path);
        break;
      case Expect::Kept:
        EXPECT_TRUE(line == kSaveFailed || line == kHeldOpen) << line;
        EXPECT_TRUE(untouched);
        break;
      case Expect::NoLine:
        EXPECT_EQ(line, "<none>");
        break;
      case Expect::EitherWay:
        if (line == kCannotOpen) {
          ++damagedRefused;
          EXPECT_TRUE(untouched);
          break;
        }
        ++damagedOpened;
        [[fallthrough]];
      case Expect::Changed:
        allowed.push_back(path);
        EXPECT_EQ(line, ChangedLine(options, path));
        EXPECT_EQ(ReadA2(path), kNew);
        ASSERT_TRUE(after.contains(path));
        EXPECT_EQ(after.at(path).mode, before.at(path).mode) << "permission bits not kept";
        break;
    }
  }
  for (const auto& [path, line] : lineOf) {
    EXPECT_TRUE(known.contains(path)) << "collected: " << Shown(path);
  }
  std::printf("%zu entries, %zu lines; cut or flipped copies: %d refused, %d changed\n",
              cases.size(), lineOf.size(), damagedRefused, damagedOpened);
  for (const std::string& path : ChangedEntries(before, after, allowed)) {
    ADD_FAILURE() << "changed, appeared or vanished: " << Shown(path);
  }
}

TEST(BadInput, XlsScanGivesEachItsLineAndLeavesWhatItCannotChange) {
  TempDir tree;
  std::vector<Case> cases;
  AddFixtureCopies(tree,
                   {{"text.xls", "text.xls"},
                    {"html-table.xls", "html-table.xls"},
                    {"xml2003.xls", "xml2003.xls"},
                    {"filepass.xls", "filepass.xls"},
                    {"biff5.xls", "biff5.xls"},
                    {"dual.xls", "dual.xls"},
                    {"encrypted-package.xls", "encrypted.xlsx"},
                    {"zip-not-a-package.xls", "not-a-package.xlsx"}},
                   Expect::CannotOpen, cases);
  AddFixtureCopies(tree,
                   {{"intact.xls", "intact.xls"},
                    {"intact-cfb.xls", "intact-cfb.xls"},
                    {"package-named.xls", "intact.xlsx"}},
                   Expect::Changed, cases);
  AddCasesOfEveryFormat(tree, ".xls", cases);
  RunAndCheck(tree, cases, "*.xls");
}

TEST(BadInput, XlsxScanGivesEachItsLineAndLeavesWhatItCannotChange) {
  TempDir tree;
  std::vector<Case> cases;
  AddFixtureCopies(tree,
                   {{"encrypted.xlsx", "encrypted.xlsx"},
                    {"text.xlsx", "text.xls"},
                    {"xml2003.xlsx", "xml2003.xls"},
                    {"not-a-package.xlsx", "not-a-package.xlsx"}},
                   Expect::CannotOpen, cases);
  AddFixtureCopies(tree, {{"intact.xlsx", "intact.xlsx"}, {"compound-named.xlsx", "intact.xls"}},
                   Expect::Changed, cases);
  AddCasesOfEveryFormat(tree, ".xlsx", cases);
  RunAndCheck(tree, cases, "*.xlsx");
}

}  // namespace
}  // namespace tessaly::testing
