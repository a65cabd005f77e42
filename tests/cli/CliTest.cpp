// tessaly-cli end to end: arguments, output lines, JSON, exit status, and a dry run that
// changes nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/support/BatchTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/LongPath.h"
#include "tests/support/TempDir.h"

namespace tessaly::testing {
namespace {

// Starts the program at TESSALY_CLI as a child process and compares its stdout, stderr and exit
// status with expected text, then reads the workbooks back to see what was changed on disk. A test
// typically fills a temporary folder from fixture workbooks, builds a command with Args, hands it
// to RunCli, and checks cells with ReadBackCell or whole files with Snapshot. The expected
// statuses are 0 for success, 1 when some workbook or folder failed, 2 when the command was
// refused, and 255 when the output could not be written. The undo tests chain several runs under
// one home, because the journal an earlier run leaves there is what a later --undo reads.
struct CliResult {
  // Stays -1 when the pipes could not be made or the child was ended by a signal, so it can't be
  // mistaken for a status the program returned.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args`, HOME set to `home` when given, and collects its output;
// with `signalAfterFirstLine` it gets that signal once its first line is out.
CliResult RunCli(const std::vector<std::string>& args, const std::string& home = {},
                 int signalAfterFirstLine = 0) {
  // Two pipes rather than one, so that tests can tell the result lines on stdout from the messages
  // on stderr.
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // A given home must decide every default folder. XDG_CONFIG_HOME is dropped because a value
    // inherited from the developer's session would take precedence over HOME for settings.
    if (!home.empty()) {
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("XDG_CONFIG_HOME");
    }
    // Run journals go under the given home, else into a folder of this test program's.
    const std::string state = home.empty()
                                  ? "/tmp/tessaly-cli-test-state-" + std::to_string(::getppid())
                                  : home + "/.local/state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // execv wants a null-terminated array of char pointers. They point into `args`, which stays
    // alive in the child's copy of memory until the program image is replaced. If execv returns at
    // all, the child leaves with 127, which no test accepts as a result.
    std::vector<char*> argv = {const_cast<char*>(TESSALY_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(TESSALY_CLI, argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  CliResult result;
  // The parent has closed its own write ends by now. Without that, the reads below would never see
  // end of file and the loop would wait forever.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together. Reading one to its end first could deadlock: the child would
  // block on the other once that pipe's buffer was full, and would never close the first.
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // A finished entry has fd -1, which poll ignores. Testing for any event, not just POLLIN,
      // matters because a closed pipe may report only POLLHUP; the read then returns 0 and the
      // entry is retired.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        // Only stdout counts as the first line, and the check looks at all the text so far because
        // a line may arrive in several reads. Clearing the number afterwards makes sure the signal
        // is sent once.
        if (signalAfterFirstLine != 0 && i == 0 && result.out.find('\n') != std::string::npos) {
          ::kill(child, signalAfterFirstLine);
          signalAfterFirstLine = 0;
        }
      } else {
        ::close(fds[i].fd);
        // Marks the slot as done for poll and for the check at the top of the loop; `open` reaches
        // 0 when both streams have ended.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives -1, not 128 plus its number. A test that expects 130 after
  // SIGINT therefore demands that the program catches the signal and exits by itself.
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

// Keeps a spreadsheet program that happens to be open on the machine from turning a test run into
// a refusal with status 2. The test of that refusal calls RunCli without it.
const std::vector<std::string> kQuiet = {"--no-office-check"};

// What "pathBytes" holds: the path's bytes in base64, written out here independently.
std::string Base64Of(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // `bits` collects the input and `count` says how many of its low bits are still unwritten: 0, 2
  // or 4 between bytes. Older bits shifted out at the top were written long before, so the wrap of
  // the unsigned value does no harm.
  unsigned bits = 0, count = 0;
  // Read as unsigned char, since a plain char such as 0xFF could be negative and would set all
  // higher bits when combined.
  for (const unsigned char c : bytes) {
    bits = (bits << 8) | c;
    // Writes a character for each full group of six, highest first. For "M" (0x4D) count becomes
    // 8, 0x4D >> 2 is 19, which gives 'T', and two bits remain.
    for (count += 8; count >= 6; count -= 6) out += kAlphabet[(bits >> (count - 6)) & 0x3F];
  }
  // The remaining bits are padded with zeros on the right to make six. For "M" the two left are
  // 01, so the index is 16, 'Q', and the padding below completes "TQ==".
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

// Puts the quiet options in front and the folder last, so {"--cell", "A2"} with folder /t becomes
// --no-office-check --cell A2 /t. The list is taken by value because it is changed here.
std::vector<std::string> Args(std::vector<std::string> args, const std::string& folder) {
  args.insert(args.begin(), kQuiet.begin(), kQuiet.end());
  args.push_back(folder);
  return args;
}

// Help that was asked for is a success and goes to stdout. The same usage text after a mistake
// belongs on stderr with status 2, as the next test demands.
TEST(CliTest, HelpNamesEveryOption) {
  const CliResult result = RunCli({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  for (const char* option :
       {"--cell",        "--find",       "--replace",         "--clear-all",  "--remove",
        "--set",         "--prepend",    "--append",          "--list",       "--preview",
        "--xlsx",        "--backup",     "--move-out",        "--backup-dir", "--move-out-dir",
        "--dry-run",     "--json",       "--no-office-check", "--help",       "--regex",
        "--ignore-case", "--whole-cell", "--pairs",           "--pattern",    "--sheet",
        "--version",     "--jobs"})
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST(CliTest, BadArgumentsAreAUsageError) {
  Tree tree;
  const std::string folder = tree.root.Path();
  // Each list is meant to break one rule, such as two modes at once, a mode without its cell, half
  // of --find/--replace, a second folder, or a job count just outside the range (0 and 257). They
  // run without --no-office-check, so on a machine with a spreadsheet program open the expected
  // text appears only if bad arguments are refused before that check speaks.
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
      {"--cell=A2", "--set=a", "--set=b", folder},
      {"--cell", "A2", "--sheet", "#0", "--clear-all", folder},
      {"--cell", "A2", "--cell", "A0", "--clear-all", folder},
      {"--cell", "A2", "--clear-all", "--move-out-dir", "", folder},
      {"--cell", "A2", "--clear-all", "--jobs", "0", folder},
      {"--cell", "A2", "--clear-all", "--jobs", "257", folder},
      {"--cell", "A2", "--clear-all", "--jobs=-2", folder},
      {"--cell", "A2", "--clear-all", "--jobs", "two", folder},
  };
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  for (const auto& args : cases) {
    const CliResult result = RunCli(args);
    // The joined arguments label a failure, as the cases have no names of their own.
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    EXPECT_EQ(result.exitCode, 2) << joined;
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the text.
    EXPECT_EQ(result.err.rfind("tessaly-cli: ", 0), 0u) << joined << result.err;
    EXPECT_NE(result.err.find("usage:"), std::string::npos) << joined;
    EXPECT_EQ(result.out, "") << joined;
  }
  // One comparison after the loop covers all the cases: had any of the refused commands written to
  // a.xls, it would differ here.
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

TEST(CliTest, ARunPrintsOneLinePerWorkbookAndTheMessagesOnStderr) {
  Tree tree;
  const std::string a = tree.root / "a.xls", b = tree.root / "sub/b.xls";
  // b.xls holds no "一月", which is an ordinary outcome and not a failure, hence status 0 with its
  // own line.
  const CliResult result =
      RunCli(Args({"--cell", "A2", "--find", "一月", "--replace", "1月"}, tree.root.Path()));
  EXPECT_EQ(result.exitCode, 0);
  // The space after 【发现替换】 is part of the line and must stay; the line for no match has none.
  // a.xls comes before sub/b.xls because output follows the scan order.
  EXPECT_EQ(result.out, a + "\t【发现替换】 \n" + b + "\t【未符合不替换】\n");
  // The closing message goes to stderr, so that stdout holds nothing but workbook lines and can be
  // piped onwards.
  EXPECT_EQ(result.err, "提示: 完成\n");
  EXPECT_EQ(ReadBackCell(a, "A2"), "1月 数据");
}

TEST(CliTest, EachModeFillsTheOperandBoxesAsTheWindowWould) {
  // All modes start from A2 "一月 数据". Note that --remove takes out just the given text: the space
  // that followed it stays, leaving " 数据".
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
  // Every mode gets a fresh folder, since the previous one has already rewritten A2. The cell is
  // given as "a2" to cover lower case as well.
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
  // Plain text under an .xls name passes the scan by name and fails only when it is opened, which
  // is what makes the run end with 1 rather than 2.
  WriteBytes(tree.root / "sub/c.xls", "not a workbook");
  const CliResult result = RunCli(Args({"--cell", "A2", "--clear-all"}, tree.root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find(tree.root / "sub/c.xls" + "\t【无法打开】\n"), std::string::npos);
}

TEST(CliTest, JsonGivesOneArrayWithEveryWorkbook) {
  Tree tree;
  // One name with a byte that isn't UTF-8 and one with a quote: the first can't be written in JSON
  // as it stands, the second must be escaped.
  WriteBytes(tree.root / "sub/bad\xff.xls", "not a workbook");
  WriteBytes(tree.root / "sub/引\"号.xls", "not a workbook");
  const CliResult result = RunCli(
      Args({"--json", "--cell", "A2", "--find", "一月", "--replace", "1月"}, tree.root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  const std::string root = tree.root.Path();
  // The shared end of both failed objects. It begins with the quote that closes the string before
  // it, so it can follow either "path" or "pathBytes". The sheet is null because no sheet was
  // reached in a file that did not open.
  const std::string unopened =
      R"(", "sheet": null, "cell": "A2", "line": "【无法打开】", "changed": false, "oldValue": "", "newValue": "", )"
      R"("failure": "【无法打开】", "reason": "not a zip package or compound file"})";
  // Only a failed workbook says why.
  const std::string& out = result.out;
  // clang-format off
  EXPECT_EQ(out,
            "[\n"
            R"(  {"path": ")" + root + R"(/a.xls", "sheet": "Sheet1", "cell": "A2", "line": "【发现替换】 ", "changed": true, )"
                R"("oldValue": "一月 数据", "newValue": "1月 数据", "failure": null},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/b.xls", "sheet": "Sheet1", "cell": "A2", "line": "【未符合不替换】", "changed": false, )"
                R"("oldValue": "二月数据", "newValue": "二月数据", "failure": null},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/bad\ufffd.xls", "pathBytes": ")" +
                Base64Of(root + "/sub/bad\xff.xls") + unopened + ",\n"
            R"(  {"path": ")" + root + R"(/sub/引\"号.xls)" + unopened + "\n"
            "]\n");
  // clang-format on
}

// Both names turn into the same text once their bad bytes are replaced, so "path" alone could not
// say which file is meant. "pathBytes" has to be there in listing, preview and run alike.
TEST(CliTest, PathsThatAreNotUtf8AreToldApartInJson) {
  TempDir root;
  CopyFixture("january.xls", root / "\xff\xfe.xls");
  CopyFixture("january.xls", root / "\xff\xfd.xls");
  // The first element spells out its type because a braced list in a range-for has to yield one
  // element type, which bare inner braces can't supply.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list", "--json", root.Path()},
        {"--preview", "--json", "--cell", "A2", root.Path()},
        Args({"--json", "--dry-run", "--cell", "A2", "--set", "x"}, root.Path())}) {
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0) << args[0];
    for (const char* name : {"\xff\xfd.xls", "\xff\xfe.xls"}) {
      EXPECT_NE(result.out.find(R"("pathBytes": ")" + Base64Of(root / name) + "\""),
                std::string::npos)
          << args[0] << result.out;
    }
  }
}

TEST(CliTest, APositionThatIsNotOneCellIsAUsageError) {
  Tree tree;
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  const std::string notACell = "not one cell", offTheSheet = "outside the sheet";
  // `why` is the start of the explanation after the quoted position. The first kind can't be read
  // as a single cell at all; the second is a proper address that lies beyond the grid of the
  // format being treated.
  const struct {
    std::vector<std::string> options;
    std::string position;
    std::string why;
  } cases[] = {
      {{}, "A0", notACell},
      {{}, " A2", notACell},
      {{}, "Sheet1!A2", notACell},
      {{}, "R1C1", notACell},
      {{}, "A2:B3", notACell},
      {{"--xlsx"}, "XFE1", offTheSheet},
      {{"--xlsx"}, "A1048577", offTheSheet},
      // The run treats .xls workbooks: their grid ends at IV65536.
      {{}, "IV65537", offTheSheet},
      {{}, "IW1", offTheSheet},
      {{"--preview"}, "A0", notACell},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    for (const std::string& arg : {std::string("--cell"), c.position}) args.push_back(arg);
    // The preview case needs no mode. The others get one so that the position is the only thing
    // wrong with the command.
    if (c.options.empty() || c.options[0] != "--preview") args.push_back("--clear-all");
    const CliResult result = RunCli(Args(args, tree.root.Path()));
    EXPECT_EQ(result.exitCode, 2) << c.position;
    // The position is echoed exactly as typed, including the leading space of " A2". Only the
    // start of stderr is compared, so text may follow the reason.
    EXPECT_EQ(result.err.rfind("tessaly-cli: --cell \"" + c.position + "\": " + c.why, 0), 0u)
        << result.err;
    EXPECT_EQ(result.out, "") << c.position;
  }
  // Inside the grid of the format treated, with or without `$` and in either case.
  for (const char* position : {"IV65536", "$b$7", "a2"}) {
    const CliResult result =
        RunCli(Args({"--dry-run", "--cell", position, "--clear-all"}, tree.root.Path()));
    EXPECT_EQ(result.exitCode, 0) << position << result.err;
  }
  // The tree holds only .xls files, so --xlsx selects none of them. The last cell of the larger
  // grid is accepted all the same, and a run with nothing to treat ends with 0.
  EXPECT_EQ(
      RunCli(Args({"--xlsx", "--dry-run", "--cell", "XFD1048576", "--clear-all"}, tree.root.Path()))
          .exitCode,
      0);
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

TEST(CliTest, AFolderThatCannotBeListedFailsTheRun) {
  TempDir root;
  CopyFixture("january.xls", root / "a.xls");
  // Gives the name of the chain's first folder, or an empty string when the chain could not be
  // built; in that case the test has nothing to check and stops.
  const std::string level = MakeTooLongFolderChain(root.Path());
  ASSERT_FALSE(level.empty());
  const CliResult run = RunCli(Args({"--cell", "A2", "--append", "!"}, root.Path()));
  EXPECT_EQ(run.exitCode, 1);
  // The full path of the unreadable folder is too long to spell out, so its start and its end are
  // checked separately. a.xls comes first and has been treated: one bad folder does not stop the
  // rest.
  EXPECT_EQ(run.out.rfind(root / "a.xls" + "\t【原始数据后添加】：!\n" + root / level + "/", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("/\t【无法读取文件夹】\n"), std::string::npos) << run.out;
  // The listing names the same folder but still ends with 0, unlike a run, where the folder counts
  // as a failure.
  const CliResult list = RunCli({"--list", root.Path()});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out.rfind(root / "a.xls" + "\n" + root / level + "/", 0), 0u) << list.out;
}

TEST(CliTest, PreviewJsonSaysWhyAWorkbookGaveNoValue) {
  Tree tree;
  WriteBytes(tree.root / "sub/bad.xls", "not a workbook");
  const std::string root = tree.root.Path();
  const CliResult text = RunCli({"--preview", "--cell", "A2", root});
  EXPECT_EQ(text.exitCode, 0);
  // In text form an unreadable workbook looks just like an empty cell, 【  】, and the status stays
  // 0. The JSON below is where the difference shows, through "reason". Its lines also show that a
  // preview leaves out white space: A2 holds "一月 数据" but appears as "一月数据".
  EXPECT_NE(text.out.find(root + "/sub/bad.xls\t【  】\n"), std::string::npos);
  const CliResult json = RunCli({"--preview", "--json", "--cell", "A2", root});
  EXPECT_EQ(json.exitCode, 0);
  // clang-format off
  EXPECT_EQ(json.out,
            "[\n"
            R"(  {"path": ")" + root + R"(/a.xls", "sheet": "Sheet1", "cell": "A2", "line": "【 一月数据 】"},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/b.xls", "sheet": "Sheet1", "cell": "A2", "line": "【 二月数据 】"},)" "\n"
            R"(  {"path": ")" + root + R"(/sub/bad.xls", "sheet": null, "cell": "A2", "line": "【  】", )"
                R"("reason": "not a zip package or compound file"})" "\n"
            "]\n");
  // clang-format on
  const CliResult noSheet =
      RunCli({"--preview", "--json", "--sheet", "Nowhere", "--cell", "A2", root});
  EXPECT_NE(noSheet.out.find(R"(/a.xls", "sheet": null, "cell": "A2", "line": "【  】", )"
                             R"("reason": "the workbook has no such sheet"})"),
            std::string::npos)
      << noSheet.out;
}

TEST(CliTest, ADryRunPrintsTheSameLinesAndChangesNothing) {
  // Two equal trees, one per run, because the real run moves its workbooks away. They share one
  // home, where the default backup and move-out folders would appear.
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
  // Must be checked before the real run fills the home. An empty home proves that the dry run made
  // neither the Desktop folders nor a journal, though both folder options were on.
  EXPECT_TRUE(EntryNames(home.Path()).empty());

  const CliResult realRun = RunCli(Args(options, real.root.Path()), home.Path());
  EXPECT_EQ(realRun.exitCode, 0);
  std::string expected = dryRun.out;
  // The lines differ only in the folder they name, so the dry tree's path is replaced by the real
  // one's before comparing. The search restarts from the beginning each time, which ends because
  // the new path does not contain the old one.
  for (std::size_t at; (at = expected.find(dry.root.Path())) != std::string::npos;)
    expected.replace(at, dry.root.Path().size(), real.root.Path());
  EXPECT_EQ(realRun.out, expected);
  // Workbooks from the root and from sub/ land side by side in one folder; the subfolder is not
  // recreated.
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
  // The file steps are added to the line only where they happened. b.xls had no match, so it is
  // neither backed up nor moved.
  EXPECT_EQ(result.out, tree.root / "a.xls" + "\t【发现替换】  备份原件  移出改件 a.xls\n" +
                            tree.root / "sub/b.xls" + "\t【未符合不替换】\n");
  EXPECT_EQ(EntryNames(desk / "b"), std::vector<std::string>{"a.xls"});
  EXPECT_EQ(EntryNames(desk / "m"), std::vector<std::string>{"a.xls"});
  // a.xls has left the tree and no copy remains there; sub stays because b.xls is still in it.
  EXPECT_EQ(EntryNames(tree.root.Path()), std::vector<std::string>{"sub"});
}

TEST(CliTest, ListAndPreviewChangeNothing) {
  Tree tree;
  const std::string a = tree.root / "a.xls", b = tree.root / "sub/b.xls";
  const FileSnapshot before = Snapshot(a);
  // The first two cases expect the same output, so options that only matter to a run are accepted
  // by --list and change nothing. Finding no file, as with --xlsx here, gives empty output and
  // status 0. The preview's closing message goes to stderr even with --json, which keeps stdout
  // valid JSON.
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
       "[\n  {\"path\": \"" + a +
           "\", \"sheet\": \"Sheet1\", \"cell\": \"A3\", \"line\": \"【 abc 】\"},\n"
           "  {\"path\": \"" +
           b + "\", \"sheet\": \"Sheet1\", \"cell\": \"A3\", \"line\": \"【  】\"}\n]\n",
       "信息：: 读取完成\n"},
  };
  for (const auto& c : cases) {
    // Passed to RunCli without Args, because the cases carry their folder and, where wanted,
    // --no-office-check themselves.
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
  // An option given with an empty value gets past the argument parser, and the run itself then
  // refuses it. That is why stderr is just this one message, with neither the "tessaly-cli: "
  // prefix nor the usage text.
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
  // An existing folder without workbooks is refused by a preview with status 2, whereas a listing
  // that finds nothing succeeds.
  fs::create_directories(tree.root / "empty");
  const CliResult preview = RunCli({"--preview", "--cell", "A2", tree.root / "empty"});
  EXPECT_EQ(preview.exitCode, 2);
  EXPECT_EQ(preview.err, "提示: 预读目录文件为空！\n");
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

TEST(CliTest, AnOutputThatCannotBeWrittenIsNoSuccess) {
  Tree tree;
  // /dev/full fails every write with "no space left". A shell does the redirection because RunCli
  // always connects pipes. Since no home is set either, the run is a dry one, which writes no
  // journal into the caller's own folders.
  for (const char* args :
       {"--list", "--list --json", "--no-office-check --dry-run --cell A2 --clear-all"}) {
    const std::string command = std::string(TESSALY_CLI) + " " + args + " '" + tree.root.Path() +
                                "' >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    // A status of its own, so that a script does not mistake a cut-off listing for a complete one
    // or for a failed workbook.
    EXPECT_EQ(WEXITSTATUS(status), 255) << args;
  }
}

TEST(CliTest, CtrlCStopsBetweenWorkbooks) {
  // Ctrl-C, a plain kill, the terminal closing.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    TempDir root;
    // Enough work that the signal normally arrives while the run is still busy. Numbering from
    // 1000 gives all names the same length, so name order is also the order of `i`.
    constexpr int kWorkbooks = 300;
    for (int i = 0; i < kWorkbooks; ++i)
      CopyFixture("january.xls", root / ("w" + std::to_string(1000 + i) + ".xls"));
    const FileSnapshot untouched = Snapshot(root / "w1000.xls");
    const CliResult result =
        RunCli(Args({"--cell", "A2", "--append", "!"}, root.Path()), {}, signal);
    // A machine fast enough to finish first ends normally; the files tell the same story.
    EXPECT_TRUE(result.exitCode == 128 + signal || result.exitCode == 0) << result.exitCode;
    int listed = 0;
    // Each workbook has one line here, so the number of line breaks is the number of workbooks
    // reported as done.
    for (std::size_t at = 0; (at = result.out.find('\n', at)) != std::string::npos; ++at) ++listed;
    EXPECT_GE(listed, 1);
    for (int i = 0; i < kWorkbooks; ++i) {
      const std::string path = root / ("w" + std::to_string(1000 + i) + ".xls");
      // The output must agree with the disk. With 40 lines, w1000 to w1039 carry the "!" and w1040
      // onwards still have their original bytes; a workbook changed but not reported, or the
      // reverse, fails here.
      if (i < listed) {
        EXPECT_EQ(ReadBackCell(path, "A2"), "一月 数据!") << path;
      } else {
        EXPECT_EQ(Snapshot(path).bytes, untouched.bytes) << path;
      }
    }
    // Stopping must not leave a half-written file beside the workbooks either.
    EXPECT_TRUE(TemporaryFilesUnder(root.Path()).empty());
  }
}

TEST(CliTest, ARunningSpreadsheetProgramRefusesTheRunAndTheUndo) {
  Tree tree;
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  ASSERT_EQ(RunCli(Args({"--journal", tree.root / "run.jsonl", "--cell", "A2", "--set", "x"},
                        tree.root / "sub"))
                .exitCode,
            0);
  // A stand-in process that calls itself soffice.bin for the length of the commands.
  int ready[2];
  // The pipe is a handshake: the child writes its byte after taking the name, and the parent waits
  // for it. Otherwise the commands could look at the process list too early and find nothing.
  ASSERT_EQ(::pipe(ready), 0);
  // The child calls nothing but prctl, write, pause and _exit, so it never runs the test
  // framework's own exit code. The parent-death signal ends it if the test program dies before the
  // kill below.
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
  // Taken after the first run, so it holds the changed b.xls. The refused undo must leave it in
  // that state, not bring the old one back.
  const FileSnapshot changed = Snapshot(tree.root / "sub/b.xls");
  const CliResult run = RunCli({"--cell", "A2", "--clear-all", tree.root.Path()});
  const CliResult undo = RunCli({"--undo", tree.root / "run.jsonl"});
  ::kill(stand_in, SIGKILL);
  ::waitpid(stand_in, nullptr, 0);
  // Other spreadsheet programs may run meanwhile (the oracle tests start LibreOffice and
  // gnumeric), so the stand-in need only be among the names.
  const std::string warning = "警告提示: 请先关闭Excel程序，避免数据修改出错！\n";
  for (const CliResult& result : {run, undo}) {
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err.substr(0, warning.size()), warning);
    EXPECT_NE(result.err.find("tessaly-cli: running: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("soffice.bin"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
  EXPECT_TRUE(Snapshot(tree.root / "sub/b.xls") == changed);
}

// A workbook with `text` in A2, made from a committed one.
std::string WorkbookWithA2(const TempDir& root, const std::string& name, const std::string& text) {
  const std::string path = root / name;
  // The ending of the name picks the fixture, so the file's content matches its name. ReadBackCell
  // on the result should give back exactly `text`.
  const bool xlsx = name.ends_with(".xlsx");
  EXPECT_TRUE(SaveWithCell(FixturePath(xlsx ? "january.xlsx" : "january.xls"), "A2", text, path));
  return path;
}

TEST(CliMatching, OptionsDecideWhatMatchesAndWhatTheCellBecomes) {
  // "$$${n}" reads as "$$", a literal dollar, followed by "${n}", the named group, so 25元 becomes
  // $25. In the Greek case the pattern takes in ΣΟ and group 1 keeps the cell's own capital Ο,
  // which gives <Ο> followed by the untouched ΦΙΑ.
  const struct {
    const char* what;
    std::string cell;
    std::vector<std::string> args;
    std::string line;
    std::string value;
  } cases[] = {
      // clang-format off
      {"groups", "2024年5月", {"--regex", "--find", "(\\d+)年(\\d+)月", "--replace", "$1-$2"},
       "【发现替换】 ", "2024-5"},
      {"named group and $$", "25元", {"--regex", "--find", "(?<n>\\d+)元", "--replace", "$$${n}"},
       "【发现替换】 ", "$25"},
      {"CJK class", "一月二月", {"--regex", "--find", "[一二]月", "--replace", "某月"},
       "【发现替换】 ", "某月某月"},
      {"no $ expansion without --regex", "a1", {"--find", "1", "--replace", "$1"}, "【发现替换】 ",
       "a$1"},
      {"ignore case", "Äpfel ＫＧ", {"--ignore-case", "--find", "äpfel ｋｇ", "--replace", "x"},
       "【发现替换】 ", "x"},
      {"ignore case and regex", "ΣΟΦΙΑ", {"--ignore-case", "--regex", "--find", "σ(ο)", "--replace",
       "<$1>"}, "【发现替换】 ", "<Ο>ΦΙΑ"},
      {"whole cell", "待定", {"--whole-cell", "--find", "待定", "--replace", "已定"},
       "【发现替换】 ", "已定"},
      {"whole cell, part of the text", "待定中", {"--whole-cell", "--find", "待定", "--replace",
       "已定"}, "【未符合不替换】", "待定中"},
      {"whole cell with regex", "张三 经理", {"--whole-cell", "--regex", "--find", "(\\S+) (\\S+)",
       "--replace", "$2：$1"}, "【发现替换】 ", "经理：张三"},
      {"remove with regex", "a 1  b", {"--regex", "--remove", "\\s+"}, "【清除数据中的】： \\s+",
       "a1b"},
      // clang-format on
  };
  for (const auto& c : cases) {
    // Each case runs on both formats, since matching must not depend on how a workbook stores its
    // text.
    for (const char* name : {"a.xls", "a.xlsx"}) {
      TempDir root;
      const std::string path = WorkbookWithA2(root, name, c.cell);
      // A pattern without wildcards names the one file, so the same command serves .xls and .xlsx
      // without needing --xlsx.
      std::vector<std::string> args = {"--pattern", name, "--cell", "A2"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const CliResult result = RunCli(Args(args, root.Path()));
      EXPECT_EQ(result.exitCode, 0) << c.what << " " << name << result.err;
      EXPECT_EQ(result.out, path + "\t" + c.line + "\n") << c.what << " " << name;
      EXPECT_EQ(ReadBackCell(path, "A2"), c.value) << c.what << " " << name;
    }
  }
}

TEST(CliMatching, PairsApplyInTurnAndAnyMatchCounts) {
  TempDir root;
  const std::string a = WorkbookWithA2(root, "a.xls", "甲方 ABC");
  const std::string b = WorkbookWithA2(root, "b.xls", "无关");
  const std::string c = WorkbookWithA2(root, "c.xls", "abc");
  // The file has a comment, a blank line and CRLF line ends, none of which may become part of a
  // pair. The first pair's result is the second pair's search text, so the order of the pairs
  // matters.
  WriteBytes(root / "pairs.txt", "# 表\r\n甲方\t乙方\r\n\r\n乙方\t丙方\r\nabc\tx\r\n");
  const CliResult result =
      RunCli(Args({"--ignore-case", "--cell", "A2", "--pairs", root / "pairs.txt"}, root.Path()));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            a + "\t【发现替换】 \n" + b + "\t【未符合不替换】\n" + c + "\t【发现替换】 \n");
  // 甲方 ABC becomes 乙方 ABC, then 丙方 ABC, and last 丙方 x, as --ignore-case lets abc match ABC. c.xls
  // matches the third pair alone, and that is enough to count as found.
  EXPECT_EQ(ReadBackCell(a, "A2"), "丙方 x");
  EXPECT_EQ(ReadBackCell(b, "A2"), "无关");
  EXPECT_EQ(ReadBackCell(c, "A2"), "x");
}

TEST(CliMatching, BadPatternsAndPairsFilesAreUsageErrorsThatSayWhy) {
  Tree tree;
  const std::string folder = tree.root.Path();
  WriteBytes(tree.root / "notab.txt", "a\tb\nc d\n");
  WriteBytes(tree.root / "badregex.txt", "# ok\n(a\tb\n");
  WriteBytes(tree.root / "nopairs.txt", "# nothing\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--regex", "--find", "(一月", "--replace", "x"},
       "tessaly-cli: --find: missing closing parenthesis at offset 7\n"},
      {{"--regex", "--find", "(一)", "--replace", "$2"},
       "tessaly-cli: --replace: reference to group 2, but the pattern has 1 groups at offset 0\n"},
      {{"--regex", "--remove", "a{2,1}"},
       "tessaly-cli: --remove: numbers out of order in {} quantifier at offset 5\n"},
      {{"--pairs", tree.root / "notab.txt"},
       "tessaly-cli: --pairs " + tree.root / "notab.txt" +
           ": line 2: no TAB between FIND and REPLACE\n"},
      {{"--regex", "--pairs", tree.root / "badregex.txt"},
       "tessaly-cli: --pairs " + tree.root / "badregex.txt" +
           ": line 2: FIND: missing closing parenthesis at offset 2\n"},
      {{"--pairs", tree.root / "nopairs.txt"},
       "tessaly-cli: --pairs " + tree.root / "nopairs.txt" + ": holds no pairs\n"},
      {{"--pairs", tree.root / "missing.txt"},
       "tessaly-cli: --pairs " + tree.root / "missing.txt" +
           ": cannot be read (No such file or directory)\n"},
      {{"--pairs", tree.root / "notab.txt", "--find", "a", "--replace", "b"},
       "tessaly-cli: more than one mode given: --find/--replace and --pairs\n"},
      {{"--regex", "--set", "x"}, "tessaly-cli: --regex goes with --find, --pairs or --remove\n"},
      {{"--xlsx", "--pattern", "*.xls*", "--clear-all"},
       "tessaly-cli: --pattern and --xlsx exclude each other\n"},
  };
  const FileSnapshot before = Snapshot(tree.root / "a.xls");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--cell", "A2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult result = RunCli(Args(args, folder));
    EXPECT_EQ(result.exitCode, 2) << c.message;
    // Compares the first line including its line break and ignores what follows. If there were no
    // line break, npos + 1 is 0, so the result is an empty string and the check fails.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(Snapshot(tree.root / "a.xls") == before);
}

TEST(CliMatching, RunawayPatternGivesItsOwnLineAndLeavesTheWorkbook) {
  TempDir root;
  // The "!" keeps `$` from ever matching after the letters, so (a+)+ tries the countless ways of
  // splitting 5000 of them and runs into the matching limit. The same pattern matches "aa" in
  // b.xls at once.
  const std::string a = WorkbookWithA2(root, "a.xls", std::string(5000, 'a') + "!");
  const std::string b = WorkbookWithA2(root, "b.xls", "aa");
  const FileSnapshot before = Snapshot(a);
  const CliResult result = RunCli(Args(
      {"--json", "--cell", "A2", "--regex", "--find", "(a+)+$", "--replace", "x"}, root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find(R"("line": "【匹配超出限制未修改】", "changed": false)"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(R"("failure": "【匹配超出限制未修改】")"), std::string::npos);
  // The workbook that hit the limit is left exactly as it was, and the next one is still treated:
  // the limit costs a single workbook, not the run.
  EXPECT_TRUE(Snapshot(a) == before);
  EXPECT_EQ(ReadBackCell(b, "A2"), "x");
}

TEST(CliMatching, PatternChoosesTheFilesAndTheContentTheEngine) {
  TempDir root;
  CopyFixture("january.xls", root / "a.xls");
  CopyFixture("january.xlsx", root / "b.XLSX");
  CopyFixture("january.xlsx", root / "sub/c.xlsm");
  CopyFixture("january.xls", root / "sub/d.xlsx");  // a BIFF8 file under an xlsx name
  WriteBytes(root / "e.txt", "text");
  WriteBytes(root / "f.xls.tmp", "left by a crash");
  // b.XLSX is listed, so the pattern ignores case. f.xls.tmp also fits *.xls* by its letters but
  // is left out, as temporary files must not be taken for workbooks.
  const std::string listed = root / "a.xls" + "\n" + root / "b.XLSX" + "\n" + root / "sub/c.xlsm" +
                             "\n" + root / "sub/d.xlsx" + "\n";
  const CliResult list = RunCli({"--list", "--pattern", "*.xls*", root.Path()});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, listed);
  const CliResult run = RunCli(Args(
      {"--pattern", "*.xls*", "--cell", "A2", "--find", "一月", "--replace", "1月"}, root.Path()));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The name only selects the file. sub/d.xlsx holds the older format, and the change must come
  // out right there too, which it does only if the content picks the reader.
  for (const char* name : {"a.xls", "b.XLSX", "sub/c.xlsm", "sub/d.xlsx"})
    EXPECT_EQ(ReadBackCell(root / name, "A2"), "1月 数据") << name;
}

// Two worksheets each; the chart sheet comes first in the *_chart workbooks.
struct SheetsTree {
  // The workbooks differ in one way that matters below: "Second" exists in the first three but not
  // in d_chart.xlsx, whose worksheet is called S2.
  SheetsTree() {
    CopyFixture("../xls/xlwt_cells.xls", root / "a.xls");           // First, Second
    CopyFixture("../xls/chart_first.xls", root / "b_chart.xls");    // First (chart), Second
    CopyFixture("../xlsx/libreoffice.xlsx", root / "c.xlsx");       // First, Second
    CopyFixture("../xlsx/chartfirst.xlsx", root / "d_chart.xlsx");  // S1 (chart), S2
  }
  TempDir root;
};

TEST(CliTargets, SheetByNameByPositionOrEveryWorksheet) {
  const std::string kAppended = "【原始数据后添加】：!";
  // "#2" counts chart sheets as well: it reaches the worksheet behind the chart in both *_chart
  // files. "*" passes over charts, so those files give one target line each. With "*", a workbook
  // has a line per sheet and then a line of its own.
  const struct {
    std::string sheet;
    int exitCode;
    std::vector<std::string> lines;  // after each path and a TAB
    // Sheet positions whose A1 took the "!", per workbook in scan order.
    std::vector<std::vector<int>> changed;
  } cases[] = {
      {"Second", 1, {kAppended, kAppended, kAppended, "【找不到工作表】"}, {{2}, {2}, {2}, {}}},
      {"#2", 0, {kAppended, kAppended, kAppended, kAppended}, {{2}, {2}, {2}, {2}}},
      {"#3",
       1,
       {"【找不到工作表】", "【找不到工作表】", "【找不到工作表】", "【找不到工作表】"},
       {{}, {}, {}, {}}},
      {"*",
       0,
       {"First!A1\t" + kAppended, "Second!A1\t" + kAppended, kAppended, "Second!A1\t" + kAppended,
        kAppended, "First!A1\t" + kAppended, "Second!A1\t" + kAppended, kAppended,
        "S2!A1\t" + kAppended, kAppended},
       {{1, 2}, {2}, {1, 2}, {2}}},
  };
  for (const auto& c : cases) {
    SheetsTree tree;
    const std::vector<std::string> paths = {tree.root / "a.xls", tree.root / "b_chart.xls",
                                            tree.root / "c.xlsx", tree.root / "d_chart.xlsx"};
    // The first two sheets of every workbook are read beforehand, including those a case does not
    // aim at, so that a change on the wrong sheet is noticed.
    std::vector<std::vector<std::string>> before;
    for (const std::string& path : paths)
      before.push_back({*ReadBackCell(path, "A1", 1), *ReadBackCell(path, "A1", 2)});
    const CliResult result =
        RunCli(Args({"--pattern", "*.xls*", "--sheet", c.sheet, "--cell", "A1", "--append", "!"},
                    tree.root.Path()));
    EXPECT_EQ(result.exitCode, c.exitCode) << c.sheet;
    // Every line of a workbook starts with its path; the lines are in scan order.
    std::string expected;
    // Runs on through all workbooks, as c.lines is one flat list. For "*" the four workbooks take
    // 3, 2, 3 and 2 lines, ten in all.
    std::size_t line = 0;
    for (std::size_t w = 0; w < paths.size(); ++w) {
      // With a single sheet and a single cell the workbook's line stands alone. With "*" the
      // summary comes on top, even when just one sheet was treated, so b_chart.xls has two lines.
      const std::size_t lines = c.sheet == "*" ? c.changed[w].size() + 1 : 1;
      for (std::size_t i = 0; i < lines; ++i) expected += paths[w] + "\t" + c.lines[line++] + "\n";
    }
    EXPECT_EQ(result.out, expected) << c.sheet;
    for (std::size_t w = 0; w < paths.size(); ++w) {
      for (int sheet : {1, 2}) {
        const bool took = std::count(c.changed[w].begin(), c.changed[w].end(), sheet) > 0;
        const std::string& old = before[w][static_cast<std::size_t>(sheet - 1)];
        // Sheets outside `changed` must equal their old value, which also covers the cases where
        // the sheet was not found.
        EXPECT_EQ(ReadBackCell(paths[w], "A1", sheet), took ? old + "!" : old)
            << c.sheet << " " << paths[w] << " sheet " << sheet;
      }
    }
  }
}

TEST(CliTargets, SeveralCellsGetALineEachAndTheFileStepsOnce) {
  for (const char* name : {"a.xls", "a.xlsx"}) {
    TempDir root, backups;
    const std::string path = root / name;
    CopyFixture(std::string("january") + (std::string(name).ends_with("x") ? ".xlsx" : ".xls"),
                path);
    // The pattern "一月|a b" hits A2 and A3 but not the empty B9. A target without a match neither
    // fails the run nor keeps the summary line from saying that something was replaced.
    const CliResult result =
        RunCli(Args({"--pattern", name, "--backup-dir", backups.Path(), "--cell", "A2", "--cell",
                     "a3", "--cell", "B9", "--regex", "--find", "一月|a b", "--replace", "X"},
                    root.Path()));
    EXPECT_EQ(result.exitCode, 0) << name << result.err;
    // Targets appear in the order given, with "a3" printed as A3. The backup is mentioned on the
    // summary line only, because it is made once for the file and not once per cell.
    EXPECT_EQ(result.out, path + "\tSheet1!A2\t【发现替换】 \n" + path +
                              "\tSheet1!A3\t【发现替换】 \n" + path +
                              "\tSheet1!B9\t【未符合不替换】\n" + path +
                              "\t【发现替换】  备份原件 " + name + "\n")
        << name;
    EXPECT_EQ(ReadBackCell(path, "A2"), "X 数据") << name;
    EXPECT_EQ(ReadBackCell(path, "A3"), "X\nc") << name;
    EXPECT_EQ(ReadBackCell(path, "B9"), "") << name;
    EXPECT_EQ(EntryNames(backups.Path()), std::vector<std::string>{name});
    // The backup must hold the text from before the first of the changes, not a state between two
    // cells.
    EXPECT_EQ(ReadBackCell(backups / name, "A2"), "一月 数据") << name;
  }
}

TEST(CliTargets, JsonHasAnObjectPerTarget) {
  TempDir root;
  CopyFixture("january.xlsx", root / "a.xlsx");
  WriteBytes(root / "b.xlsx", "not a workbook");
  // Two sheets and two cells give four objects, sheet by sheet. Unlike the text output there is no
  // summary object. For the file that does not open, the sheets are unknown, so it gets an object
  // per requested cell with a null sheet.
  const CliResult result = RunCli(
      Args({"--json", "--xlsx", "--sheet", "*", "--cell", "A2", "--cell", "A3", "--prepend", "前"},
           root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  const std::string a = root / "a.xlsx", b = root / "b.xlsx";
  const std::string& out = result.out;
  const std::string line = R"("line": "【原始数据前添加】：前", "changed": true, )";
  // clang-format off
  EXPECT_EQ(out,
            "[\n"
            R"(  {"path": ")" + a + R"(", "sheet": "Sheet1", "cell": "A2", )" + line +
                R"("oldValue": "一月 数据", "newValue": "前一月 数据", "failure": null},)" "\n"
            R"(  {"path": ")" + a + R"(", "sheet": "Sheet1", "cell": "A3", )" + line +
                R"("oldValue": "a b\nc", "newValue": "前a b\nc", "failure": null},)" "\n"
            R"(  {"path": ")" + a + R"(", "sheet": "Sheet2", "cell": "A2", )" + line +
                R"("oldValue": "", "newValue": "前", "failure": null},)" "\n"
            R"(  {"path": ")" + a + R"(", "sheet": "Sheet2", "cell": "A3", )" + line +
                R"("oldValue": "", "newValue": "前", "failure": null},)" "\n"
            R"(  {"path": ")" + b + R"(", "sheet": null, "cell": "A2", "line": "【无法打开】", )"
                R"("changed": false, "oldValue": "", "newValue": "", "failure": "【无法打开】", "reason": "not a zip package or compound file"},)" "\n"
            R"(  {"path": ")" + b + R"(", "sheet": null, "cell": "A3", "line": "【无法打开】", )"
                R"("changed": false, "oldValue": "", "newValue": "", "failure": "【无法打开】", "reason": "not a zip package or compound file"})" "\n"
            "]\n");
  // clang-format on
}

TEST(CliTargets, OneTargetHittingTheLimitKeepsTheWholeWorkbook) {
  TempDir root;
  const std::string path = WorkbookWithA2(root, "a.xlsx", std::string(5000, 'a') + "!");
  const FileSnapshot before = Snapshot(path);
  // A3 comes first on purpose: its "b" is replaced without trouble before A2 runs into the limit,
  // so a change is already waiting when the failure occurs.
  const CliResult result = RunCli(Args(
      {"--xlsx", "--cell", "A3", "--cell", "A2", "--regex", "--find", "(a+)+$|b", "--replace", "x"},
      root.Path()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, path + "\tSheet1!A3\t【发现替换】 \n" + path +
                            "\tSheet1!A2\t【匹配超出限制未修改】\n" + path +
                            "\t【匹配超出限制未修改】\n");
  // The line for A3 says replaced, yet nothing is saved: a workbook is written with all its
  // targets or not at all, and the summary line carries the failure.
  EXPECT_TRUE(Snapshot(path) == before);
}

TEST(CliTargets, PreviewShowsEveryTarget) {
  TempDir root;
  CopyFixture("january.xls", root / "a.xls");
  WriteBytes(root / "b.xls", "not a workbook");
  const CliResult result =
      RunCli({"--preview", "--cell", "A2", "--cell", "A3", "--sheet", "Sheet1", root.Path()});
  EXPECT_EQ(result.exitCode, 0);
  // A workbook that can't be opened has a single line without a cell address, however many cells
  // were asked for.
  EXPECT_EQ(result.out, root / "a.xls" + "\tSheet1!A2\t【 一月数据 】\n" + root / "a.xls" +
                            "\tSheet1!A3\t【 abc 】\n" + root / "b.xls" + "\t【  】\n");
}

// Undoing a run: a.xls, sub/b.xls and c.xlsx (their A2 "一月 数据", "二月数据",
// "一月 数据"), each with an untouched copy beside the tree to compare with.
struct UndoTree {
  // The copies lie in a folder beside tree, not inside it, so runs over the tree never reach them
  // and they stay valid for comparison.
  UndoTree() {
    CopyFixture("january.xls", home / "tree/a.xls");
    CopyFixture("february.xls", home / "tree/sub/b.xls");
    CopyFixture("january.xlsx", home / "tree/c.xlsx");
    for (const auto& [fixture, name] : {std::pair{"january.xls", "a.xls"},
                                        {"february.xls", "sub/b.xls"},
                                        {"january.xlsx", "c.xlsx"}})
      CopyFixture(fixture, home / (std::string("untouched/") + name));
  }
  std::string Tree() const { return home / "tree"; }
  std::string Untouched(const std::string& name) const { return home / ("untouched/" + name); }
  // RunCli points XDG_STATE_HOME at .local/state under the given home. The list therefore shows
  // runs made with t.home.Path() as their home; a run started without it leaves its journal
  // elsewhere.
  std::vector<std::string> Journals() const {
    return EntryNames(home / ".local/state/tessaly/runs");
  }
  TempDir home;
};

// Every cell of a window over the cells the fixtures hold, as read back.
std::vector<std::optional<std::string>> Window(const std::string& path) {
  // A1 to F8, 48 values in a fixed order. Comparing the whole window rather than the one changed
  // cell shows that an undo did not disturb the neighbours. Values are compared, not bytes,
  // because the workbook has been saved again since.
  std::vector<std::optional<std::string>> cells;
  for (int row = 1; row <= 8; ++row)
    for (char column = 'A'; column <= 'F'; ++column)
      cells.push_back(ReadBackCell(path, std::string(1, column) + std::to_string(row)));
  return cells;
}

TEST(CliUndoTest, AnUndoPutsBackEveryCellButOneChangedAgainSinceTheRun) {
  UndoTree t;
  const std::string tree = t.Tree();
  // A number, typed as one, into both formats.
  ASSERT_EQ(
      RunCli(Args({"--pattern", "*.xls*", "--cell", "A2", "--set", "12.5"}, tree), t.home.Path())
          .exitCode,
      0);
  ASSERT_EQ(t.Journals().size(), 1u);
  ASSERT_EQ(ReadBackCell(tree + "/c.xlsx", "A2"), "12.5");
  // b.xls changed again by a run that keeps no journal.
  ASSERT_EQ(
      RunCli(Args({"--no-journal", "--cell", "A2", "--set", "别的"}, tree + "/sub"), t.home.Path())
          .exitCode,
      0);
  ASSERT_EQ(t.Journals().size(), 1u);

  // --undo takes the journal as an optional value. Followed by another option it has none and
  // turns to the journals under the home. That is why the run in between uses --no-journal: the
  // first run's journal must remain the one to undo.
  const CliResult dry = RunCli({"--no-office-check", "--undo", "--dry-run"}, t.home.Path());
  EXPECT_EQ(ReadBackCell(tree + "/a.xls", "A2"), "12.5") << "a dry run changes nothing";
  const CliResult undo =
      RunCli({"--no-office-check", "--undo", "--report", t.home / "undo.csv"}, t.home.Path());
  // One cell that could not be put back is enough for status 1. The dry run must predict that
  // refusal too, since its output has to be identical.
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_EQ(dry.out, undo.out);
  // The last saved first.
  EXPECT_EQ(undo.out, tree + "/sub/b.xls\t【已被再次修改未恢复】\n" + tree +
                          "/c.xlsx\t【已恢复原值】\n" + tree + "/a.xls\t【已恢复原值】\n");
  EXPECT_EQ(ReadBackCell(tree + "/sub/b.xls", "A2"), "别的");
  for (const char* name : {"a.xls", "c.xlsx"})
    EXPECT_EQ(Window(tree + "/" + name), Window(t.Untouched(name))) << name;
  // The report starts with the UTF-8 byte order mark and its rows end in CRLF. The row for b.xls
  // shows the same text as old and new value, because its cell was left alone.
  const std::string csv = ReadBytes(t.home / "undo.csv");
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(csv.find("\r\n" + tree + "/sub/b.xls,Sheet1,A2,别的,别的,【已被再次修改未恢复】,"),
            std::string::npos)
      << csv;
}

TEST(CliUndoTest, AMovedOutWorkbookIsFoundAndAJournalCutShortUndoesWhatItLists) {
  UndoTree t;
  const std::string tree = t.Tree(), out = t.home / "out";
  ASSERT_EQ(
      RunCli(Args({"--move-out-dir", out, "--cell", "A2", "--append", "!"}, tree), t.home.Path())
          .exitCode,
      0);
  ASSERT_EQ(EntryNames(out), (std::vector<std::string>{"a.xls", "b.xls"}));
  const std::string journal = t.home / (".local/state/tessaly/runs/" + t.Journals().at(0));
  const std::string lines = ReadBytes(journal);
  // Killed while writing its second line: only the first is whole.
  const std::string cut = t.home / "cut.jsonl";
  // Keeps the first line with its line break and 40 bytes of the second, a broken JSON object. The
  // broken end has to be skipped without an error, since the undo is expected to finish with 0.
  WriteBytes(cut, lines.substr(0, lines.find('\n') + 1) + lines.substr(lines.find('\n') + 1, 40));
  const CliResult undo = RunCli({"--no-office-check", "--json", "--undo", cut}, t.home.Path());
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  // The workbook is restored where it is now, in the move-out folder, although the run had found
  // it in the tree.
  EXPECT_NE(undo.out.find("\"path\": \"" + out + "/a.xls\""), std::string::npos) << undo.out;
  EXPECT_EQ(undo.out.find("b.xls"), std::string::npos) << undo.out;
  EXPECT_EQ(Window(out + "/a.xls"), Window(t.Untouched("a.xls")));
  // b.xls was changed by the run, but its line did not survive whole, so the undo neither mentions
  // nor touches it.
  EXPECT_EQ(ReadBackCell(out + "/b.xls", "A2"), "二月数据!");
}

// The lines a run writes just before a workbook's swap, marked as intended, stand alone
// when it was killed before confirming them: then the file itself says whether the swap
// happened.
TEST(CliUndoTest, IntendedLinesWithoutTheirConfirmationAreUndoneWhereTheSwapHappened) {
  UndoTree t;
  const std::string tree = t.Tree(), out = t.home / "out";
  // One at a time, so that each workbook's lines follow each other (workbooks finished
  // together have their intended lines first).
  ASSERT_EQ(RunCli(Args({"--jobs", "1", "--pattern", "*.xls*", "--move-out-dir", out, "--cell",
                         "A2", "--append", "!"},
                        tree),
                   t.home.Path())
                .exitCode,
            0);
  std::vector<std::string> lines;
  std::istringstream journal(
      ReadBytes(t.home / (".local/state/tessaly/runs/" + t.Journals().at(0))));
  for (std::string line; std::getline(journal, line);) lines.push_back(line + "\n");
  ASSERT_EQ(lines.size(), 6u);  // a.xls, c.xlsx, sub/b.xls: each intended, then confirmed
  // a.xls done; c.xlsx killed after its move out; sub/b.xls killed before its swap.
  WriteBytes(t.home / "killed.jsonl", lines[0] + lines[1] + lines[2] + lines[4]);
  // Deleting the moved file and putting the fixture back in its old place recreates the disk as it
  // was before b.xls was swapped, to match the lines kept in the journal.
  ASSERT_EQ(::unlink((out + "/b.xls").c_str()), 0);
  CopyFixture("february.xls", tree + "/sub/b.xls");
  const FileSnapshot untouched = Snapshot(tree + "/sub/b.xls");

  const CliResult undo =
      RunCli({"--no-office-check", "--undo", t.home / "killed.jsonl"}, t.home.Path());
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  // b.xls gets no line and does not spoil the status: its cell still holds the old text, so there
  // is nothing to restore and nothing has failed.
  EXPECT_EQ(undo.out, out + "/c.xlsx\t【已恢复原值】\n" + out + "/a.xls\t【已恢复原值】\n");
  for (const char* name : {"a.xls", "c.xlsx"})
    EXPECT_EQ(Window(out + "/" + name), Window(t.Untouched(name))) << name;
  EXPECT_TRUE(Snapshot(tree + "/sub/b.xls") == untouched);
}

// A workbook moved out under a free name ("一月 (2).xls") whose confirmed line was lost
// (a power cut before its sync) is never looked for in another workbook of its name that
// holds the same new text: that one keeps its own old cell.
TEST(CliUndoTest, AnIntendedLineIsUndoneUnderItsNumberedNameAndNotIntoAnotherOfItsName) {
  TempDir home;
  // Two different workbooks share one name, so the second to arrive in `out` is given the numbered
  // name. Both end up with 同 in A2, so the new text alone can't tell them apart.
  const std::string tree = home / "tree", out = home / "out";
  CopyFixture("january.xls", tree + "/x/一月.xls");
  CopyFixture("../xls/xlwt_bigsst.xls", tree + "/y/一月.xls");
  CopyFixture("january.xls", home / "untouched/x.xls");
  CopyFixture("../xls/xlwt_bigsst.xls", home / "untouched/y.xls");
  // One at a time: the second workbook's intended line comes after the first's confirmed one.
  ASSERT_EQ(
      RunCli(Args({"--jobs", "1", "--move-out-dir", out, "--cell", "A2", "--set", "同"}, tree),
             home.Path())
          .exitCode,
      0);
  ASSERT_EQ(EntryNames(out), (std::vector<std::string>{"一月 (2).xls", "一月.xls"}));
  const std::vector<std::string> journals = EntryNames(home / ".local/state/tessaly/runs");
  ASSERT_EQ(journals.size(), 1u);
  // Every line but the confirmation of the workbook moved out second; and which one was
  // moved out first.
  std::string cut, first;
  std::istringstream journal(ReadBytes(home / (".local/state/tessaly/runs/" + journals[0])));
  for (std::string line; std::getline(journal, line);) {
    // The closing quote ties the match to the end of a path. The line dropped here is the
    // confirmation that records the move to the numbered name.
    if (line.find("一月 (2).xls\"") != std::string::npos) continue;
    // Which folder is scanned first is read from the journal rather than assumed; the confirmation
    // names both the old path and the new one.
    if (line.find("\"movedTo\": \"" + out + "/一月.xls\"") != std::string::npos)
      first = line.find(tree + "/x/") != std::string::npos ? "x" : "y";
    cut += line + "\n";
  }
  // Stops the test if the journal's wording no longer fits the search above; otherwise an empty
  // name would lead to a misleading comparison below.
  ASSERT_FALSE(first.empty());
  WriteBytes(home / "cut.jsonl", cut);

  const CliResult undo = RunCli({"--no-office-check", "--undo", home / "cut.jsonl"}, home.Path());
  // If the second workbook's old cell were written into this file, its window would show a value
  // from the wrong fixture. Comparing with the copy of the workbook moved here first catches that.
  EXPECT_EQ(Window(out + "/一月.xls"), Window(home / ("untouched/" + first + ".xls"))) << undo.out;
  // The one whose confirmation is gone is found under the numbered name it was moved to.
  const std::string second = first == "x" ? "y" : "x";
  EXPECT_EQ(Window(out + "/一月 (2).xls"), Window(home / ("untouched/" + second + ".xls")))
      << undo.out;
}

TEST(CliUndoTest, SeveralCellsOfAWorkbookGetALineEachBeforeItsOwn) {
  UndoTree t;
  // Only sub is treated, so the journal concerns one workbook with two cells, of which the second
  // run overwrites just A2.
  const std::string sub = t.Tree() + "/sub", b = sub + "/b.xls";
  ASSERT_EQ(
      RunCli(Args({"--cell", "A2", "--cell", "B3", "--set", "新"}, sub), t.home.Path()).exitCode,
      0);
  ASSERT_EQ(
      RunCli(Args({"--no-journal", "--cell", "A2", "--set", "别的"}, sub), t.home.Path()).exitCode,
      0);
  const CliResult undo = RunCli({"--no-office-check", "--undo"}, t.home.Path());
  EXPECT_EQ(undo.exitCode, 1);
  // The cells come back in reverse order, B3 before A2. They are judged separately, so B3 is
  // restored although A2 is not, while the workbook's own line and the status report the part that
  // was refused.
  EXPECT_EQ(undo.out, b + "\tSheet1!B3\t【已恢复原值】\n" + b +
                          "\tSheet1!A2\t【已被再次修改未恢复】\n" + b +
                          "\t【已被再次修改未恢复】\n");
  EXPECT_EQ(ReadBackCell(b, "A2"), "别的");
  EXPECT_EQ(ReadBackCell(b, "B3"), ReadBackCell(t.Untouched("sub/b.xls"), "B3"));
}

TEST(CliUndoTest, ADryRunKeepsNoJournalSoThereIsNothingToUndo) {
  UndoTree t;
  ASSERT_EQ(
      RunCli(Args({"--dry-run", "--cell", "A2", "--set", "x"}, t.Tree()), t.home.Path()).exitCode,
      0);
  EXPECT_TRUE(t.Journals().empty());
  const FileSnapshot before = Snapshot(t.Tree() + "/a.xls");
  // The home is still empty, so --undo has no journal to choose. That counts as a refused command
  // with status 2, not as a failed undo with 1.
  const CliResult undo = RunCli({"--no-office-check", "--undo"}, t.home.Path());
  EXPECT_EQ(undo.exitCode, 2);
  EXPECT_NE(undo.err.find("no journal to undo"), std::string::npos) << undo.err;
  EXPECT_TRUE(Snapshot(t.Tree() + "/a.xls") == before);
}

}  // namespace
}  // namespace tessaly::testing
