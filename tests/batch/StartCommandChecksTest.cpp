// The start command's checks, in their order: what each one stops and what it shows.

#include <gtest/gtest.h>

#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

using batch::ClearAddOp;

// Calls batch::StartCommand with inputs that break one or more of its checks and compares the
// outcome, the host's recorded calls and the path list with what is expected. Where a row breaks
// two checks at once, the message that appears shows which check runs first. Each row gets its own
// host, environment and session, so no state passes from one row to the next. The second test goes
// past the checks: it gives a folder up front and follows the command to its closing message.
const std::string kOfficeRunning =
    "ShowMessage(请先关闭Excel程序，避免数据修改出错！, 警告提示, Exclamation)";
const std::string kNoMode = "ShowMessage(请先选择参数设置项！, 参数设置, Information)";
const std::string kOperandMissing = "ShowMessage(查找替换数据未填写完整！, 提示, Information)";
const std::string kNoPosition = "ShowMessage(单元表格位置没有设置！, 提示, Information)";

// Rows fill these fields by position, so their order matters. The last three have defaults and may
// be left off, but a row that sets a later one must also spell out those before it, as the engine
// row does with false, true.
struct CheckCase {
  const char* name;
  std::vector<platform::RunningProcess> processes;
  batch::CommandInputs inputs;
  // Compared with the host's whole record, pending events included, so a further message or an
  // event processed too early also fails the row.
  std::vector<std::string> expectedCalls;
  bool skipOfficeCheck = false;
  bool startFails = false;
  batch::CommandOutcome outcome = batch::CommandOutcome::Refused;
};

// Both operands stay filled in, so the missing mode is the only thing wrong with these inputs.
batch::CommandInputs NoMode() {
  batch::CommandInputs inputs = FindReplaceInputs("x", "y");
  inputs.findReplaceTicked = false;
  return inputs;
}

batch::CommandInputs WithPosition(batch::CommandInputs inputs, const std::string& position) {
  inputs.position = position;
  return inputs;
}

// The find-and-replace operands are complete, so only the unpicked clear-and-add operation can
// bring up kOperandMissing. Were find-and-replace judged instead, this row would get past the
// operand check.
batch::CommandInputs BothTickedWithoutOperation() {
  batch::CommandInputs inputs = ClearAddInputs(ClearAddOp::None, "");
  inputs.findReplaceTicked = true;
  inputs.operand1 = "x";
  inputs.operand2 = "y";
  return inputs;
}

TEST(StartCommandChecksTest, EachCheckStopsTheCommandInOrder) {
  // Rows meant to get past the process check use NoMode(): seeing kNoMode instead of
  // kOfficeRunning proves that the process list did not stop the command. The two et rows differ
  // in path, since that name alone does not decide.
  const std::vector<CheckCase> cases = {
      {"Excel under Wine stops even without a mode",
       {{"EXCEL.EXE", "/usr/bin/wine"}},
       NoMode(),
       {kOfficeRunning}},
      {"LibreOffice",
       {{"bash", "/bin/bash"}, {"soffice.bin", ""}},
       FindReplaceInputs("x", "y"),
       {kOfficeRunning}},
      {"gnumeric", {{"gnumeric", ""}}, FindReplaceInputs("x", "y"), {kOfficeRunning}},
      {"WPS spreadsheets",
       {{"et", "/opt/kingsoft/wps-office/office6/et"}},
       FindReplaceInputs("x", "y"),
       {kOfficeRunning}},
      {"a name differing in case does not stop", {{"excel.exe", ""}}, NoMode(), {kNoMode}},
      {"another program called et does not stop", {{"et", "/usr/bin/et"}}, NoMode(), {kNoMode}},
      {"the check can be skipped", {{"EXCEL.EXE", ""}}, NoMode(), {kNoMode}, true},
      {"no mode ticked", {}, NoMode(), {kNoMode}},
      {"find text empty", {}, FindReplaceInputs("", "y"), {kOperandMissing}},
      {"replacement empty", {}, FindReplaceInputs("x", ""), {kOperandMissing}},
      {"clear-and-add before an operation was picked",
       {},
       ClearAddInputs(ClearAddOp::None, ""),
       {kOperandMissing}},
      {"clear-and-add wins when both are ticked",
       {},
       BothTickedWithoutOperation(),
       {kOperandMissing}},
      {"the operand check comes before the position",
       {},
       WithPosition(FindReplaceInputs("", "y"), ""),
       {kOperandMissing}},
      {"position empty",
       {},
       WithPosition(FindReplaceInputs("x", "y"), ""),
       {kNoPosition, "FocusPositionBox"}},
      {"clear all passes with both placeholders",
       {},
       WithPosition(ClearAddInputs(ClearAddOp::ClearAll, ""), ""),
       {kNoPosition, "FocusPositionBox"}},
      {"the engine cannot be started",
       {},
       FindReplaceInputs("x", "y"),
       {"ShowMessage(要求电脑安装office2000或2003版本, 信息：, None)", "EndProgram(0)"},
       false,
       true},
      {"the folder dialog cancelled",
       {},
       FindReplaceInputs("x", "y"),
       {"AskForFolder"},
       false,
       false,
       batch::CommandOutcome::Cancelled},
  };
  for (const CheckCase& c : cases) {
    RecordingHost host;
    batch::CommandEnvironment environment;
    environment.processList = [&c] { return c.processes; };
    environment.skipOfficeCheck = c.skipOfficeCheck;
    workbook::WorkbookSession session;
    session.SetStartFailsForTesting(c.startFails);
    // Seeded with an entry because an empty list would look the same whether or not the command
    // had cleared it.
    batch::PathList paths = {"/kept/from/before.xls"};
    EXPECT_EQ(batch::StartCommand(c.inputs, paths, session, host, environment), c.outcome)
        << c.name;
    EXPECT_EQ(host.calls, c.expectedCalls) << c.name;
    // Nothing before the scan empties PathList.
    EXPECT_EQ(paths, batch::PathList{"/kept/from/before.xls"}) << c.name;
  }
}

TEST(StartCommandChecksTest, AFixedFolderIsTakenWithoutAskingEvenWhenItIsGone) {
  TempDir dir;
  RecordingHost host;
  batch::CommandInputs inputs = FindReplaceInputs("x", "y");
  // This folder is never created, so the scan finds no workbook and the command still ends as
  // Completed.
  inputs.fixedFolder = dir / "gone";
  workbook::WorkbookSession session;
  batch::PathList paths = {"/old.xls"};
  EXPECT_EQ(batch::StartCommand(inputs, paths, session, host, QuietEnvironment()),
            batch::CommandOutcome::Completed);
  EXPECT_EQ(host.CallsWithoutEvents(),
            (std::vector<std::string>{"ClearFileList", "ClearResultList",
                                      "ShowMessage(完成, 提示, Information)"}));
  EXPECT_TRUE(paths.empty());
  // At most two of the three calls above can come before index 2, so events are processed before
  // the closing message even when the scan finds nothing.
  EXPECT_EQ(host.calls.at(2), "ProcessPendingEvents");
}

}  // namespace
}  // namespace tessaly::testing
