// Whole runs over a real folder tree of workbooks, in both modes with every operation:
// the lists line for line, and the files afterwards.

#include <gtest/gtest.h>

#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

using batch::ClearAddOp;

// A tree of three workbooks of one format: a (A2 "一月 数据") in the top folder,
// b (A2 "二月数据") and c (not a workbook at all) in a subfolder.
struct Tree {
  explicit Tree(const std::string& extension)
      : a(root / ("a." + extension)),
        b(root / ("sub/b." + extension)),
        c(root / ("sub/c." + extension)) {
    CopyFixture("january." + extension, a);
    CopyFixture("february." + extension, b);
    WriteBytes(c, "PK\x03\x04 this is no workbook");
    // Files the pattern does not collect stay out of the run.
    WriteBytes(root / "sub/notes.txt", "notes");
  }
  // Has to stay declared ahead of the paths: members are initialised in declaration order, and a,
  // b and c are built from root.
  TempDir root;
  std::string a, b, c;
};

// One operation with the lines and A2 values expected for a and b. Nothing is held for c, whose
// line is the same whatever the operation. An empty string means the cell was emptied and the file
// saved, which is not the same as nullopt.
struct RunCase {
  const char* name;
  batch::CommandInputs inputs;
  std::string lineA, lineB;
  std::optional<std::string> newA, newB;  // nullopt: the file stays untouched
};

// 一月 occurs in a's A2 but not in b's, so an operation that searches for it changes one file and
// leaves the other, giving both outcomes in one run.
std::vector<RunCase> RunCases() {
  return {
      {"find and replace", FindReplaceInputs("一月", "1月"), "【发现替换】 \r\n",
       "【未符合不替换】\r\n", "1月 数据", std::nullopt},
      {"find and replace with the same text still saves", FindReplaceInputs("数据", "数据"),
       "【发现替换】 \r\n", "【发现替换】 \r\n", "一月 数据", "二月数据"},
      {"clear all", ClearAddInputs(ClearAddOp::ClearAll, ""), "【数据清空】\r\n",
       "【数据清空】\r\n", "", ""},
      {"remove a text", ClearAddInputs(ClearAddOp::RemoveText, "一月"),
       "【清除数据中的】： 一月\r\n", "【未发现到数据】： 一月\r\n", " 数据", std::nullopt},
      {"set the text", ClearAddInputs(ClearAddOp::SetText, "新值"), "【清空数据并添加】：新值\r\n",
       "【清空数据并添加】：新值\r\n", "新值", "新值"},
      {"put a text in front", ClearAddInputs(ClearAddOp::Prepend, "前"),
       "【原始数据前添加】：前\r\n", "【原始数据前添加】：前\r\n", "前一月 数据", "前二月数据"},
      {"put a text behind", ClearAddInputs(ClearAddOp::Append, "后"), "【原始数据后添加】：后\r\n",
       "【原始数据后添加】：后\r\n", "一月 数据后", "二月数据后"},
  };
}

class BatchRunTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BatchRunTest, EveryOperationGivesItsLinesAndFiles) {
  const std::string extension = GetParam();
  for (const RunCase& c : RunCases()) {
    SCOPED_TRACE(c.name);
    Tree tree(extension);
    TempDir home;
    HomeOverride override(home.Path());
    const FileSnapshot bBefore = Snapshot(tree.b), cBefore = Snapshot(tree.c);
    RecordingHost host;
    host.folderAnswer = tree.root.Path();
    batch::CommandInputs inputs = c.inputs;
    inputs.filePattern = "*." + extension;
    workbook::WorkbookSession session;
    batch::PathList paths;
    batch::StartCommand(inputs, paths, session, host, QuietEnvironment());

    EXPECT_EQ(paths, (batch::PathList{tree.a, tree.b, tree.c}));
    // The order is part of the check: a file is listed before its result, and c failing to open
    // does not keep the run from its closing message. The event calls are left out here and
    // checked in the full list below.
    EXPECT_EQ(host.CallsWithoutEvents(),
              (std::vector<std::string>{
                  "AskForFolder", "ClearFileList", "ClearResultList",
                  "AppendToFileList(" + tree.a + "\r\n)", "AppendToResultList(" + c.lineA + ")",
                  "AppendToFileList(" + tree.b + "\r\n)", "AppendToResultList(" + c.lineB + ")",
                  "AppendToFileList(" + tree.c + "\r\n)", "AppendToResultList(【无法打开】\r\n)",
                  "ShowMessage(完成, 提示, Information)"}));
    // Events are let through after each workbook, so the window's lists visibly fill.
    for (std::size_t i = 0; i + 1 < host.calls.size(); ++i) {
      // With position 0, rfind can match only at the start, so this is a prefix test. The loop
      // ends one call early to keep calls[i + 1] in range.
      if (host.calls[i].rfind("AppendToResultList", 0) == 0) {
        EXPECT_EQ(host.calls[i + 1], "ProcessPendingEvents");
      }
    }

    ASSERT_TRUE(c.newA.has_value());
    EXPECT_EQ(ReadBackCell(tree.a, "A2"), c.newA);
    EXPECT_EQ(ReadBackCell(tree.a, "A1"), "标题");
    EXPECT_EQ(ReadBackCell(tree.a, "A4"), "12.5");
    if (c.newB) {
      EXPECT_EQ(ReadBackCell(tree.b, "A2"), c.newB);
    } else {
      // No save at all is expected here, and reading the cell could not tell an untouched file
      // from one saved again with the same value.
      EXPECT_TRUE(Snapshot(tree.b) == bBefore);
    }
    EXPECT_TRUE(Snapshot(tree.c) == cBefore);
    EXPECT_TRUE(TemporaryFilesUnder(tree.root.Path()).empty());
    EXPECT_TRUE(EntryNames(home.Path()).empty()) << "no desktop folder without the options";

    // Reports come in file order. The changed flag does not compare the values: when 数据 is
    // replaced by itself, oldValue and newValue are both 一月 数据 and changed is still true.
    ASSERT_EQ(host.reports.size(), 3u);
    EXPECT_TRUE(host.reports[0].changed);
    EXPECT_EQ(host.reports[0].oldValue, "一月 数据");
    EXPECT_EQ(host.reports[0].newValue, *c.newA);
    EXPECT_EQ(host.reports[1].changed, c.newB.has_value());
    EXPECT_EQ(host.reports[2].failure, "【无法打开】");
  }
}

TEST_P(BatchRunTest, AnUnwritablePositionLeavesEveryFileAsItWas) {
  const std::string extension = GetParam();
  // A column beyond the format's grid.
  const std::string position = extension == "xls" ? "IW2" : "XFE2";
  // An xls sheet ends at column IV (256 columns) and an xlsx sheet at XFD (16384), so IW2 and XFE2
  // lie just one column past the edge. Removing a text expects the not-found line instead of the
  // unwritable one, as there is no text at such a position to remove.
  const struct {
    ClearAddOp op;
    std::string line;
  } cases[] = {
      {ClearAddOp::ClearAll, "【无法写入单元未修改】\r\n"},
      {ClearAddOp::RemoveText, "【未发现到数据】： 一\r\n"},
      {ClearAddOp::SetText, "【无法写入单元未修改】\r\n"},
      {ClearAddOp::Prepend, "【无法写入单元未修改】\r\n"},
      {ClearAddOp::Append, "【无法写入单元未修改】\r\n"},
  };
  for (const auto& c : cases) {
    TempDir root;
    CopyFixture("january." + extension, root / ("a." + extension));
    const FileSnapshot before = Snapshot(root / ("a." + extension));
    batch::CommandInputs inputs = ClearAddInputs(c.op, "一");
    inputs.position = position;
    // Both options are on and their folders lie inside root, so a backup or move-out folder made
    // too early would show up in the listing at the end.
    inputs.backup = inputs.moveOut = true;
    inputs.filePattern = "*." + extension;
    batch::CommandEnvironment environment = QuietEnvironment();
    environment.backupFolder = root / "backup";
    environment.moveOutFolder = root / "out";
    const RunResult run = RunStartCommand(inputs, root.Path(), environment);
    EXPECT_EQ(run.lines, std::vector<std::string>{c.line}) << static_cast<int>(c.op);
    EXPECT_TRUE(Snapshot(root / ("a." + extension)) == before);
    EXPECT_EQ(EntryNames(root.Path()), std::vector<std::string>{"a." + extension});
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchRunTest, ::testing::Values("xls", "xlsx"));

// The engines hear at each open which cells will be read, for a sheet chosen by its
// position: a name or `*` names no sheet before the workbook's sheets are known.
TEST(BatchRunHintTest, TheCellsToReadAreToldAtEachOpenForASheetChosenByPosition) {
  // The expected hint holds the main position first, then the further ones in their given order
  // with repeats kept: A2 with C5 and A2 added gives A2, C5, A2. A sheet given by name or by *
  // expects an empty hint, even when further positions are set.
  const struct {
    const char* sheet;
    std::vector<std::string> more;
    workbook::ReadHint told;
  } cases[] = {
      {"#1", {}, {1, {"A2"}}},
      {"#2", {"C5", "A2"}, {2, {"A2", "C5", "A2"}}},
      {"Sheet1", {}, {}},
      {"*", {"B3"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    Tree tree("xlsx");
    std::vector<workbook::ReadHint> told;
    const workbook::EngineOpeners real = workbook::DefaultEngines();
    const workbook::EngineOpeners engines{
        [&](workbook::InputFilePointer file, const workbook::ReadHint& hint) {
          // Noted before the real opener is called, so an open that fails, as for c, is counted
          // too.
          told.push_back(hint);
          return real.zipPackage(std::move(file), hint);
        },
        real.compoundFile};
    batch::CommandInputs inputs = FindReplaceInputs("一月", "1月");
    inputs.filePattern = "*.xlsx";
    inputs.sheets = *batch::ParseSheetChoice(c.sheet);
    inputs.morePositions = c.more;
    RunStartCommand(inputs, tree.root.Path(), QuietEnvironment(), {}, engines);
    ASSERT_EQ(told.size(), 3u);  // c.xlsx too begins as a zip package
    for (const workbook::ReadHint& hint : told) {
      EXPECT_EQ(hint.sheet, c.told.sheet);
      EXPECT_EQ(hint.positions, c.told.positions);
    }
  }
}

}  // namespace
}  // namespace tessaly::testing
