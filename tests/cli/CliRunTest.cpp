// tessaly-cli run in-process through its library: what a stopped run leaves behind, and
// the reasons its JSON gives.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/cli/CliRun.h"
#include "platform/FileOps.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

// Everything a file stream received, read back after the run.
std::string StreamText(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
    text.append(buffer, n);
  return text;
}

struct InProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

InProcessResult RunInProcess(const std::vector<std::string>& args,
                             std::optional<workbook::EngineOpeners> engines = std::nullopt) {
  // Run journals go into a folder of this test program's, not the user's.
  ::setenv("XDG_STATE_HOME",
           ("/tmp/tessaly-cli-run-test-state-" + std::to_string(::getpid())).c_str(), 1);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  cli::CliContext context{out, err, false, std::move(engines)};
  InProcessResult result;
  result.exitCode = cli::RunCli(args, context);
  result.out = StreamText(out);
  result.err = StreamText(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

std::ptrdiff_t LastIndexOf(const std::vector<std::string>& calls, const std::string& prefix) {
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (calls[i].rfind(prefix, 0) == 0) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

TEST(CliRunTest, CtrlCAfterSomeWorkbooksStillSyncsTheFoldersTheyChanged) {
  TempDir root;
  const std::string a = root / "a.xls", b = root / "sub/b.xls", c = root / "sub/c.xls";
  for (const std::string& path : {a, b, c}) CopyFixture("january.xls", path);
  const FileSnapshot untouched = Snapshot(c);
  // Ctrl-C arrives while the second workbook is being saved.
  int saves = 0;
  const FileHook interruptAtSecondSave = [&saves](const std::string&) {
    if (++saves == 2) ::raise(SIGINT);
  };
  platform::fault::Reset();
  platform::fault::RecordCalls(true);
  // One workbook at a time, so that the one in hand is the second.
  const InProcessResult result = RunInProcess(
      {"--jobs", "1", "--no-office-check", "--cell", "A2", "--append", "!", root.Path()},
      HookedEngines(nullptr, interruptAtSecondSave));
  const std::vector<std::string> calls = platform::fault::RecordedCalls();
  platform::fault::RecordCalls(false);
  platform::fault::Reset();

  EXPECT_EQ(result.exitCode, 128 + SIGINT);
  EXPECT_EQ(result.out, a + "\t【原始数据后添加】：!\n" + b + "\t【原始数据后添加】：!\n");
  EXPECT_EQ(result.err, "tessaly-cli: interrupted; the workbooks not listed were not treated\n");
  // The workbook in hand was finished, the next one not begun.
  EXPECT_EQ(ReadBackCell(a, "A2"), "一月 数据!");
  EXPECT_EQ(ReadBackCell(b, "A2"), "一月 数据!");
  EXPECT_TRUE(Snapshot(c) == untouched);
  EXPECT_TRUE(TemporaryFilesUnder(root.Path()).empty());
  // Both folders were synced, after the last rename made them dirty.
  const std::ptrdiff_t lastRename = LastIndexOf(calls, "RenameReplacing ");
  ASSERT_GE(lastRename, 0);
  for (const std::string& folder : {root.Path() + "/", root.Path() + "/sub/"}) {
    EXPECT_GT(LastIndexOf(calls, "SyncDirectory " + folder), lastRename) << folder;
  }
}

TEST(CliRunTest, AClosedOutputStopsTheRunAfterTheWorkbookInHand) {
  TempDir root;
  const std::string a = root / "a.xls", b = root / "b.xls", c = root / "sub/c.xls";
  for (const std::string& path : {a, b, c}) CopyFixture("january.xls", path);
  const FileSnapshot untouched = Snapshot(b);
  // The reader went away before the first line came (`| head -0`).
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  std::FILE* out = ::fdopen(pipeEnds[1], "w");
  std::FILE* err = std::tmpfile();
  platform::fault::Reset();
  platform::fault::RecordCalls(true);
  // One workbook at a time, so that the one in hand is the first.
  const int exitCode = cli::RunCli(
      {"--jobs", "1", "--no-office-check", "--cell", "A2", "--append", "!", root.Path()},
      {out, err, false, {}});
  const std::vector<std::string> calls = platform::fault::RecordedCalls();
  platform::fault::RecordCalls(false);
  std::fclose(out);
  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(StreamText(err), "tessaly-cli: the output could not be written\n");
  std::fclose(err);
  // The workbook whose line could not be written was finished, the next one not begun,
  // and the folder it changed was synced.
  EXPECT_EQ(ReadBackCell(a, "A2"), "一月 数据!");
  EXPECT_TRUE(Snapshot(b) == untouched);
  EXPECT_TRUE(TemporaryFilesUnder(root.Path()).empty());
  const std::ptrdiff_t lastRename = LastIndexOf(calls, "RenameReplacing ");
  ASSERT_GE(lastRename, 0);
  EXPECT_GT(LastIndexOf(calls, "SyncDirectory " + root.Path() + "/"), lastRename);
}

TEST(CliRunTest, TwoRunsOverOneWorkbookNeverReportAChangeThatWasLost) {
  TempDir root;
  const std::string a = root / "scan/a.xls";
  CopyFixture("january.xls", a);
  // A second run over the same folder is started, and ends, while this run is about to
  // rename its new file over the workbook.
  const std::string secondOut = root / "second.json";
  bool started = false;
  platform::fault::Reset();
  platform::fault::BeforeEachCall([&](const std::string& operation, const std::string&) {
    if (operation != "RenameReplacing" || started) return;
    started = true;
    const std::string command = std::string(TESSALY_CLI) +
                                " --no-office-check --json --cell A2 --append B '" + root / "scan" +
                                "' >'" + secondOut + "' 2>/dev/null";
    [[maybe_unused]] const int status = std::system(command.c_str());
  });
  const InProcessResult first =
      RunInProcess({"--no-office-check", "--cell", "A2", "--append", "A", root / "scan"});
  platform::fault::Reset();
  ASSERT_TRUE(started);

  const std::string second = ReadBytes(secondOut);
  const bool firstChanged = first.out == a + "\t【原始数据后添加】：A\n";
  const bool secondChanged = second.find(R"("changed": true)") != std::string::npos;
  // Every change reported is in the file.
  EXPECT_EQ(ReadBackCell(a, "A2"),
            std::string("一月 数据") + (secondChanged ? "B" : "") + (firstChanged ? "A" : ""));
  // The first run holds the workbook locked until its rename: the second leaves it.
  EXPECT_TRUE(firstChanged) << first.out;
  EXPECT_NE(
      second.find(R"("failure": "【文件被占用未修改】", "reason": "locked by another program")"),
      std::string::npos)
      << second;
}

TEST(CliRunTest, JsonSaysWhyAWorkbookWasNotChanged) {
  const struct {
    const char* name;
    std::function<void(const std::string& root)> prepare;  // the workbook is root/in/a.xls
    std::string failure;
    std::string reason;
  } cases[] = {
      {"no write permission bit",
       [](const std::string& root) { ::chmod((root + "/in/a.xls").c_str(), 0444); },
       "【文件被占用未修改】", "no write permission"},
      {"LibreOffice's lock file beside it",
       [](const std::string& root) { WriteBytes(root + "/in/.~lock.a.xls#", "lock"); },
       "【文件被占用未修改】", "held open by another program (a lock file beside it)"},
      {"the backup folder cannot be made",
       [](const std::string& root) { WriteBytes(root + "/file", "x"); }, "【备份失败未修改】",
       "backup into FOLDER/file/backups failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    CopyFixture("january.xls", root / "in/a.xls");
    c.prepare(root.Path());
    const InProcessResult result =
        RunInProcess({"--json", "--no-office-check", "--backup-dir", root / "file/backups",
                      "--cell", "A2", "--set", "x", root / "in"});
    std::string reason = c.reason;
    if (const std::size_t at = reason.find("FOLDER"); at != std::string::npos)
      reason.replace(at, 6, root.Path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find(R"("failure": ")" + c.failure + R"(", "reason": ")" + reason + "\"}"),
              std::string::npos)
        << result.out;
  }
}

// A step of the save that fails after the engine wrote the new file names itself.
TEST(CliRunTest, JsonNamesTheSaveStepThatFailed) {
  TempDir root;
  const std::string workbook = root / "in/a.xls";
  CopyFixture("january.xls", workbook);
  // Just before the swap a folder takes the workbook's place, so the rename cannot replace it.
  platform::fault::BeforeEachCall([&workbook](const std::string& operation, const std::string&) {
    if (operation != "RenameReplacing") return;
    ::rename(workbook.c_str(), (workbook + ".moved").c_str());
    ::mkdir(workbook.c_str(), 0755);
  });
  const InProcessResult result =
      RunInProcess({"--json", "--no-office-check", "--cell", "A2", "--set", "x", root / "in"});
  platform::fault::Reset();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(
      result.out.find(R"("failure": "【保存失败未修改】", "reason": "rename: Is a directory"})"),
      std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace tessaly::testing
