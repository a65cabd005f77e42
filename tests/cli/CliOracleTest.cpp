// One run over several cells of every worksheet, read back by xlrd, openpyxl and
// LibreOffice, then its undo, read back cell by cell against the untouched files, and the
// CSV reports of both (one call of the script for all files).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/cli/CliRun.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

int Cli(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = cli::RunCli(args, cli::CliContext{out, err, false, std::nullopt});
  std::fclose(out);
  std::fclose(err);
  return status;
}

TEST(CliTargetsOracle, SeveralCellsOfEverySheetInOneSaveReadBackInOtherReadersAndUndoneExactly) {
  TempDir root, originals, edited, work;
  const struct {
    const char* fixture;
    const char* name;
  } files[] = {{"../xls/xlwt_cells.xls", "a.xls"},
               {"../xls/lo_cells.xls", "b.xls"},
               {"../xlsx/libreoffice.xlsx", "c.xlsx"},
               {"../xlsx/openpyxl.xlsx", "d.xlsx"},
               {"january.xls", "一月.xls"},
               {"february.xls", "二月.xls"},
               {"january.xlsx", "一月.xlsx"},
               {"february.xlsx", "二月.xlsx"}};
  for (const auto& file : files) {
    CopyFixture(file.fixture, root / file.name);
    CopyFixture(file.fixture, originals / file.name);
  }
  // Text, a number and cells the files lack; quotes and a comma for the reports.
  const std::vector<std::string> cells = {"A1", "A4", "C5", "B9"};
  const std::string text = "已改 \"text\", 1";
  std::vector<std::string> args = {"--no-office-check", "--pattern", "*.xls*", "--sheet", "*"};
  for (const std::string& cell : cells) args.insert(args.end(), {"--cell", cell});
  const std::string journal = work / "run.jsonl";
  args.insert(args.end(),
              {"--journal", journal, "--report", work / "run.csv", "--set", text, root.Path()});
  ASSERT_EQ(Cli(args), 0);
  // The changed files as the run left them, for the readers of the changed cells.
  for (const auto& file : files) std::filesystem::copy_file(root / file.name, edited / file.name);
  ASSERT_EQ(Cli({"--no-office-check", "--undo", journal, "--report", work / "undo.csv"}), 0);

  const std::string manifest = work / "manifest.tsv";
  std::ofstream list(manifest);
  for (const auto& file : files) {
    for (int sheet = 0; sheet < 2; ++sheet) {
      for (const std::string& cell : cells) {
        const int row = std::stoi(cell.substr(1)) - 1, column = cell[0] - 'A';
        list << edited / file.name << '\t' << originals / file.name << '\t' << sheet << '\t' << row
             << '\t' << column << '\t' << text << '\n';
      }
    }
    list << "undone\t" << root / file.name << '\t' << originals / file.name << '\n';
  }
  const std::size_t targets = std::size(files) * 2 * cells.size();
  list << "report\t" << work / "run.csv"
       << "\t4\t" << text << '\t' << targets << '\n';
  list << "report\t" << work / "undo.csv"
       << "\t5\t【已恢复原值】\t" << targets << '\n';
  list.close();
  const std::string command =
      std::string("/usr/bin/python3 ") + TESSALY_CLI_ORACLE_DIR + "/targets_oracle.py " + manifest;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tessaly::testing
