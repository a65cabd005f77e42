/*
 * Runs one find-and-replace command over a folder without a window and reduces what the host
 * recorded to pairs of path and result line. RunFindReplace builds its inputs, environment, host
 * and session as locals, so one run leaves no state in memory for the next. The other functions
 * give a test the texts to compare with that outcome.
 */
#include "tests/support/BatchRun.h"

#include "batch/CellRule.h"
#include "batch/Commands.h"
#include "tests/support/BatchTestSupport.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {
namespace {

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

BatchOutcome RunFindReplace(const BatchOptions& options) {
  batch::CommandInputs inputs = FindReplaceInputs("OLD", "NEW");
  inputs.backup = options.backup;
  inputs.moveOut = options.moveOut;
  inputs.fixedFolder = options.folder;
  inputs.filePattern = options.pattern;
  batch::CommandEnvironment environment;
  environment.skipOfficeCheck = true;
  environment.backupFolder = options.backupFolder;
  environment.moveOutFolder = options.moveOutFolder;

  batch::PathList paths;
  RecordingHost host;
  if (options.onPendingEvents) {
    // Captures by reference, so the count and the paths are those at the moment of the call, not
    // at setup.
    host.onPendingEvents = [&] { options.onPendingEvents(host.fileList.size(), paths); };
  }
  workbook::WorkbookSession session;
  batch::StartCommand(inputs, paths, session, host, environment);

  BatchOutcome outcome;
  for (std::size_t i = 0; i < host.fileList.size(); ++i) {
    // The two lists are paired by index; a path with no result yet gets "<no line>".
    outcome.lines.push_back(
        {WithoutLineEnd(host.fileList[i]),
         i < host.resultList.size() ? WithoutLineEnd(host.resultList[i]) : "<no line>"});
  }
  outcome.messages = host.messages;
  outcome.ended = host.exitCode.has_value();
  return outcome;
}

std::string ChangedLine(const BatchOptions& options, const std::string& path) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  return WithoutLineEnd(
      batch::FoundLine({options.backup, options.moveOut}, path.substr(path.rfind('/') + 1)));
}

std::string ReadA2(const std::string& path) {
  return ReadBackCell(path, "A2").value_or("<cannot open>");
}

std::string BadFixture(const std::string& name) {
  return ReadBytes(std::string(TESSALY_FIXTURES_DIR) + "/bad/" + name);
}

}  // namespace tessaly::testing
