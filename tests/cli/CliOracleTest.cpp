// One run over several cells of every worksheet, read back by xlrd, openpyxl and
// LibreOffice (one call of the script for all files).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/cli/CliRun.h"
#include "tests/support/BatchTestSupport.h"

namespace tessaly::testing {
namespace {

TEST(CliTargetsOracle, SeveralCellsOfEverySheetInOneSaveReadBackInOtherReaders) {
  TempDir root, originals;
  const struct {
    const char* fixture;
    const char* name;
  } files[] = {{"../xls/xlwt_cells.xls", "a.xls"},
               {"../xls/lo_cells.xls", "b.xls"},
               {"../xlsx/libreoffice.xlsx", "c.xlsx"},
               {"../xlsx/openpyxl.xlsx", "d.xlsx"}};
  for (const auto& file : files) {
    CopyFixture(file.fixture, root / file.name);
    CopyFixture(file.fixture, originals / file.name);
  }
  const std::vector<std::string> cells = {"A1", "C5", "B9"};
  std::vector<std::string> args = {"--no-office-check", "--pattern", "*.xls*", "--sheet", "*"};
  for (const std::string& cell : cells) args.insert(args.end(), {"--cell", cell});
  args.insert(args.end(), {"--set", "已改 text", root.Path()});
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(cli::RunCli(args, cli::CliContext{out, err, false, std::nullopt}), 0);
  std::fclose(out);
  std::fclose(err);

  const std::string manifest = root / "manifest.tsv";
  std::ofstream list(manifest);
  for (const auto& file : files) {
    for (int sheet = 0; sheet < 2; ++sheet) {
      for (const std::string& cell : cells) {
        const int row = std::stoi(cell.substr(1)) - 1, column = cell[0] - 'A';
        list << root / file.name << '\t' << originals / file.name << '\t' << sheet << '\t' << row
             << '\t' << column << "\t已改 text\n";
      }
    }
  }
  list.close();
  const std::string command =
      std::string("/usr/bin/python3 ") + TESSALY_CLI_ORACLE_DIR + "/targets_oracle.py " + manifest;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tessaly::testing
