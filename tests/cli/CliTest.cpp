// tessaly-cli end to end: arguments, output lines, JSON, exit status, and a dry run that
// changes nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>


#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args`, HOME set to `home` when given, and collects its output;
// with `signalAfterFirstLine` it gets that signal once its first line is out.
CliResult RunCli(const std::vector<std::string>& args, const std::string& home = {},
                 int signalAfterFirstLine = 0) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (!home.empty()) {
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::vector<char*> argv = {const_cast<char*>(TESSALY_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(TESSALY_CLI, argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  CliResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        if (signalAfterFirstLine != 0 && i == 0 && result.out.find('\n') != std::string::npos) {
          ::kill(child, signalAfterFirstLine);
          signalAfterFirstLine = 0;
        }
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// a.xls (A2 "一月 数据") and sub/b.xls (A2 "二月数据").
struct Tree {
  Tree() {
    CopyFixture("january.xls", root / "a.xls");
    CopyFixture("february.xls", root / "sub/b.xls");
  }
  TempDir root;
};

const std::vector<std::string> kQuiet = {"--no-office-check"};

std::vector<std::string> Args(std::vector<std::string> args, const std::string& folder) {
  args.insert(args.begin(), kQuiet.begin(), kQuiet.end());
  args.push_back(folder);
  return args;
}

TEST(CliTest, HelpNamesEveryOption) {
  const CliResult result = RunCli({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* option :
       {"--cell", "--find", "--replace", "--clear-all", "--remove", "--set", "--prepend",
        "--append", "--list", "--preview", "--xlsx", "--backup", "--move-out", "--backup-dir",
        "--move-out-dir", "--dry-run", "--json", "--no-office-check", "--help"})
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST(CliTest, BadArgumentsAreAUsageError) {
  Tree tree;
  const std::string folder = tree.root.Path();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--cell", "A2", "--clear-all"},
      {"--cell", "A2", "--find", "x", folder},
      {"--cell", "A2", "--replace", "x", folder},
      {"--cell", "A2", "--clear-all", "--set", "x", folder},
      {"--clear-all", folder},
      {"--cell", "A2", "--clear-all", "--bogus", folder},
      {"--cell", "A2", "--clear-all", folder, folder},
      {"--cell", "A2", "--clear-all", tree.root / "missing"},
      {"--list", "--cell", "A2", folder},
      {"--list", "--preview", folder},
      {"--preview", "--backup", "--cell", "A2", folder},
      {"--cell"},
      {"--cell", "A2", "--clear-all", "--xlsx=yes", folder},
      {"--cell=A2", "--cell=A3", "--clear-all", folder},
      {"--cell", "A2", "--clear-all", "--move-out-dir", "", folder},
  };
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  for (const auto& args : cases) {
    const CliResult result = RunCli(args);
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    EXPECT_EQ(result.exitCode, 2) << joined;
    EXPECT_EQ(result.err.rfind("tessaly-cli: ", 0), 0u) << joined << result.err;
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << joined;
    EXPECT_EQ(result.out, "") << joined;
  }
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

TEST(CliTest, ARunPrintsOneLinePerWorkbookAndTheMessagesOnStderr) {
  Tree tree;
  const std::string a = tree.root / "a.xls", b = tree.root / "sub/b.xls";
  const CliResult result =
      RunCli(Args({"--cell", "A2", "--find", "一月", "--replace", "1月"}, tree.root.Path()));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, a + "\t【发现替换】 \n" + b + "\t【未符合不替换】\n");
  EXPECT_EQ(result.err, "提示: 完成\n");
  EXPECT_EQ(ReadBackCell(a, "A2"), "1月 数据");
}

TEST(CliTest, EachModeFillsTheOperandBoxesAsTheWindowWould) {
  const struct {
    std::vector<std::string> mode;
    std::string line;
    std::string value;
  } cases[] = {
      {{"--clear-all"}, "【数据清空】", ""},
      {{"--remove", "一月"}, "【清除数据中的】： 一月", " 数据"},
      {{"--set", "新"}, "【清空数据并添加】：新", "新"},
      {{"--prepend", "前"}, "【原始数据前添加】：前", "前一月 数据"},
      {{"--append", "后"}, "【原始数据后添加】：后", "一月 数据后"},
  };
  for (const auto& c : cases) {
    TempDir root;
    CopyFixture("january.xlsx", root / "a.xlsx");
    std::vector<std::string> args = {"--xlsx", "--cell", "a2"};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    const CliResult result = RunCli(Args(args, root.Path()));
    EXPECT_EQ(result.exitCode, 0) << c.line;
    EXPECT_EQ(result.out, root / "a.xlsx" + "\t" + c.line + "\n");
    EXPECT_EQ(ReadBackCell(root / "a.xlsx", "A2"), c.value) << c.line;
  }
}

TEST(CliTest, AFailedWorkbookGivesExitStatusOne) {
  Tree tree;
  WriteBytes(tree.root / "sub/c.xls", "not a workbook");
  const CliResult result = RunCli(Args({"--cell", "A2", "--clear-all"}, tree.root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find(tree.root / "sub/c.xls" + "\t【无法打开】\n"), std::string::npos);
}

TEST(CliTest, JsonGivesOneArrayWithEveryWorkbook) {
  Tree tree;
  WriteBytes(tree.root / "sub/bad\xff.xls", "not a workbook");
  WriteBytes(tree.root / "sub/引\"号.xls", "not a workbook");
  const CliResult result = RunCli(
      Args({"--json", "--cell", "A2", "--find", "一月", "--replace", "1月"}, tree.root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  const std::string root = tree.root.Path();
  const std::string unopened =
      R"(", "line": "【无法打开】", "changed": false, "oldValue": "", "newValue": "", )"
      R"("failure": "【无法打开】", "reason": "not a zip package or compound file"})";
  // Only a failed workbook says why.
  const std::string& out = result.out;
  // clang-format off
  EXPECT_EQ(out,
            "[\n"
            R"(  {"path": ")" + root + R"(/a.xls", "line": "【发现替换】 ", "changed": true, )"
                R"("oldValue": "一月 数据", "newValue": "1月 数据", "failure": null},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/b.xls", "line": "【未符合不替换】", "changed": false, )"
                R"("oldValue": "二月数据", "newValue": "二月数据", "failure": null},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/bad\ufffd.xls)" + unopened + ",\n"
            R"(  {"path": ")" + root + R"(/sub/引\"号.xls)" + unopened + "\n"
            "]\n");
  // clang-format on
}

TEST(CliTest, PreviewJsonSaysWhyAWorkbookCouldNotBeOpened) {
  Tree tree;
  WriteBytes(tree.root / "sub/bad.xls", "not a workbook");
  const std::string root = tree.root.Path();
  const CliResult text = RunCli({"--preview", "--cell", "A2", root});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find(root + "/sub/bad.xls\t【  】\n"), std::string::npos);
  const CliResult json = RunCli({"--preview", "--json", "--cell", "A2", root});
  EXPECT_EQ(json.exitCode, 0);
  // clang-format off
  EXPECT_EQ(json.out,
            "[\n"
            R"(  {"path": ")" + root + R"(/a.xls", "line": "【 一月数据 】"},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/b.xls", "line": "【 二月数据 】"},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/bad.xls", "line": "【  】", "reason": "not a zip package or compound file"})" "\n"
            "]\n");
  // clang-format on
}

TEST(CliTest, ADryRunPrintsTheSameLinesAndChangesNothing) {
  Tree dry, real;
  TempDir home;
  const std::vector<std::string> options = {"--backup", "--move-out", "--cell",
                                            "A2",       "--prepend",  "前"};
  const FileSnapshot a = Snapshot(dry.root / "a.xls"), b = Snapshot(dry.root / "sub/b.xls");
  std::vector<std::string> dryOptions = options;
  dryOptions.push_back("--dry-run");
  const CliResult dryRun = RunCli(Args(dryOptions, dry.root.Path()), home.Path());
  EXPECT_EQ(dryRun.exitCode, 0);
  EXPECT_TRUE(Snapshot(dry.root / "a.xls") == a);
  EXPECT_TRUE(Snapshot(dry.root / "sub/b.xls") == b);
  EXPECT_TRUE(EntryNames(home.Path()).empty());

  const CliResult realRun = RunCli(Args(options, real.root.Path()), home.Path());
  EXPECT_EQ(realRun.exitCode, 0);
  std::string expected = dryRun.out;
  for (std::size_t at; (at = expected.find(dry.root.Path())) != std::string::npos;)
    expected.replace(at, dry.root.Path().size(), real.root.Path());
  EXPECT_EQ(realRun.out, expected);
  EXPECT_EQ(EntryNames(home / "Desktop/移出文件夹"), (std::vector<std::string>{"a.xls", "b.xls"}));
  EXPECT_EQ(EntryNames(home / "Desktop/备份文件夹"), (std::vector<std::string>{"a.xls", "b.xls"}));
}

TEST(CliTest, BackupAndMoveOutFoldersCanBeGiven) {
  Tree tree;
  TempDir desk;
  const CliResult result = RunCli(Args({"--backup-dir", desk / "b", "--move-out-dir", desk / "m",
                                        "--cell", "A2", "--find", "一月", "--replace", "1月"},
                                       tree.root.Path()));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, tree.root / "a.xls" + "\t【发现替换】  备份原件  移出改件 a.xls\n" +
                            tree.root / "sub/b.xls" + "\t【未符合不替换】\n");
  EXPECT_EQ(EntryNames(desk / "b"), std::vector<std::string>{"a.xls"});
  EXPECT_EQ(EntryNames(desk / "m"), std::vector<std::string>{"a.xls"});
  EXPECT_EQ(EntryNames(tree.root.Path()), std::vector<std::string>{"sub"});
}

TEST(CliTest, ListAndPreviewChangeNothing) {
  Tree tree;
  const std::string a = tree.root / "a.xls", b = tree.root / "sub/b.xls";
  const FileSnapshot before = Snapshot(a);
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--list", tree.root.Path()}, a + "\n" + b + "\n", ""},
      {{"--no-office-check", "--dry-run", "--list", tree.root.Path()}, a + "\n" + b + "\n", ""},
      {{"--list", "--json", tree.root.Path()},
       "[\n  {\"path\": \"" + a + "\"},\n  {\"path\": \"" + b + "\"}\n]\n",
       ""},
      {{"--list", "--xlsx", tree.root.Path()}, "", ""},
      {{"--preview", "--cell", "A2", tree.root.Path()},
       a + "\t【 一月数据 】\n" + b + "\t【 二月数据 】\n",
       "信息：: 读取完成\n"},
      {{"--preview", "--cell=A2", tree.root.Path()},
       a + "\t【 一月数据 】\n" + b + "\t【 二月数据 】\n",
       "信息：: 读取完成\n"},
      {{"--preview", "--json", "--cell", "A3", tree.root.Path()},
       "[\n  {\"path\": \"" + a + "\", \"line\": \"【 abc 】\"},\n  {\"path\": \"" + b +
           "\", \"line\": \"【  】\"}\n]\n",
       "信息：: 读取完成\n"},
  };
  for (const auto& c : cases) {
    const CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.args[0];
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_TRUE(Snapshot(a) == before);
}

TEST(CliTest, TheStartCommandsOwnChecksRefuseWithStatusTwo) {
  Tree tree;
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--cell", "A2", "--find", "", "--replace", "x"}, "提示: 查找替换数据未填写完整！\n"},
      {{"--cell", "", "--clear-all"}, "提示: 单元表格位置没有设置！\n"},
  };
  for (const auto& c : cases) {
    const CliResult result = RunCli(Args(c.args, tree.root.Path()));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  fs::create_directories(tree.root / "empty");
  const CliResult preview = RunCli({"--preview", "--cell", "A2", tree.root / "empty"});
  EXPECT_EQ(preview.exitCode, 2);
  EXPECT_EQ(preview.err, "提示: 预读目录文件为空！\n");
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

TEST(CliTest, AnOutputThatCannotBeWrittenIsNoSuccess) {
  Tree tree;
  for (const char* args : {"--list", "--list --json",
                           "--no-office-check --dry-run --cell A2 --clear-all"}) {
    const std::string command = std::string(TESSALY_CLI) + " " + args + " '" + tree.root.Path() +
                                "' >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 255) << args;
  }
}

TEST(CliTest, CtrlCStopsBetweenWorkbooks) {
  // Ctrl-C, a plain kill, the terminal closing.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    TempDir root;
    constexpr int kWorkbooks = 300;
    for (int i = 0; i < kWorkbooks; ++i)
      CopyFixture("january.xls", root / ("w" + std::to_string(1000 + i) + ".xls"));
    const FileSnapshot untouched = Snapshot(root / "w1000.xls");
    const CliResult result =
        RunCli(Args({"--cell", "A2", "--append", "!"}, root.Path()), {}, signal);
    // A machine fast enough to finish first ends normally; the files tell the same story.
    EXPECT_TRUE(result.exitCode == 128 + signal || result.exitCode == 0) << result.exitCode;
    int listed = 0;
    for (std::size_t at = 0; (at = result.out.find('\n', at)) != std::string::npos; ++at) ++listed;
    EXPECT_GE(listed, 1);
    for (int i = 0; i < kWorkbooks; ++i) {
      const std::string path = root / ("w" + std::to_string(1000 + i) + ".xls");
      if (i < listed) {
        EXPECT_EQ(ReadBackCell(path, "A2"), "一月 数据!") << path;
      } else {
        EXPECT_EQ(Snapshot(path).bytes, untouched.bytes) << path;
      }
    }
    EXPECT_TRUE(TemporaryFilesUnder(root.Path()).empty());
  }
}

TEST(CliTest, ARunningSpreadsheetProgramRefusesTheRun) {
  Tree tree;
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  // A stand-in process that calls itself soffice.bin for the length of one run.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t stand_in = ::fork();
  if (stand_in == 0) {
    ::prctl(PR_SET_NAME, "soffice.bin", 0, 0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const CliResult result = RunCli({"--cell", "A2", "--clear-all", tree.root.Path()});
  ::kill(stand_in, SIGKILL);
  ::waitpid(stand_in, nullptr, 0);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "警告提示: 请先关闭Excel程序，避免数据修改出错！\n"
            "tessaly-cli: running: soffice.bin (close it, or pass --no-office-check)\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

}  // namespace
}  // namespace tessaly::testing
