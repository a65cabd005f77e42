#pragma once
// What the batch tests share: a host that records every call, temporary folder trees
// filled from the committed workbooks, and looks at files before and after.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchHost.h"
#include "batch/Commands.h"
#include "tests/support/Bytes.h"
#include "tests/support/TempDir.h"
#include "workbook/WorkbookSession.h"

namespace tessaly::testing {

namespace fs = std::filesystem;

// Records every host call with its arguments, CR LF included, in call order.
class RecordingHost : public batch::BatchHost {
 public:
  std::vector<std::string> calls;
  std::vector<batch::WorkbookReport> reports;
  std::string folderAnswer;                   // what the folder dialog returns
  std::optional<std::string> fileListAnswer;  // FileListText; default: what was appended
  std::function<void()> onPendingEvents;      // runs inside ProcessPendingEvents
  bool stopRequested = false;                 // ProcessPendingEvents then says stop

  void ShowMessage(const std::string& text, const std::string& caption,
                   batch::MessageIcon icon) override;
  std::string AskForFolder() override;
  void ClearFileList() override;
  void AppendToFileList(const std::string& text) override;
  void ClearResultList() override;
  void AppendToResultList(const std::string& text) override;
  std::string FileListText() override;
  void FocusPositionBox() override { calls.push_back("FocusPositionBox"); }
  void UntickModeBoxes() override { calls.push_back("UntickModeBoxes"); }
  void EnablePreviewButton() override { calls.push_back("EnablePreviewButton"); }
  bool ProcessPendingEvents() override;
  void EndProgram(int exitCode) override;
  void WorkbookTreated(const batch::WorkbookReport& report) override { reports.push_back(report); }

  // The calls other than ProcessPendingEvents, which the scan makes once per folder.
  std::vector<std::string> CallsWithoutEvents() const;
  // The lists as the window would show them now.
  std::vector<std::string> fileList;
  std::vector<std::string> resultList;
  std::vector<std::string> messages;  // "caption: text", in order
  std::optional<int> exitCode;        // set when the command asked to end the program
};

// HOME and XDG_CONFIG_HOME pointed at a folder for one test, then put back.
class HomeOverride {
 public:
  explicit HomeOverride(const std::string& home);
  ~HomeOverride();

 private:
  std::optional<std::string> home_;
  std::optional<std::string> configHome_;
  std::optional<std::string> stateHome_;
};

// The committed workbooks of the batch tests (tests/fixtures/batch).
std::string FixturePath(const std::string& name);
// Copies a committed workbook to `to`, creating the folders above it.
void CopyFixture(const std::string& name, const std::string& to);

// Bytes and modification time, to prove that a file was not touched.
struct FileSnapshot {
  std::string bytes;
  struct timespec mtime {};
  bool operator==(const FileSnapshot& other) const;
};
FileSnapshot Snapshot(const std::string& path);

// The value of a cell of a sheet (the first by default), read back through a fresh
// session; nullopt when the file does not open.
std::optional<std::string> ReadBackCell(const std::string& path, const std::string& position,
                                        int sheet = 1);

// Writes `from` with `text` in a cell of its first sheet as a new file `to`.
bool SaveWithCell(const std::string& from, const std::string& position, const std::string& text,
                  const std::string& to);

// The two engines, with `afterRead` run right after a workbook's cell was read (with the
// workbook's path), `beforeSave` and `afterSave` right before and after its new file is
// written (with the path saved to), as another program busy with the same files would.
using FileHook = std::function<void(const std::string& path)>;
workbook::EngineOpeners HookedEngines(FileHook afterRead, FileHook afterSave,
                                      FileHook beforeSave = nullptr);

// The window's inputs for one mode, the unused box holding the placeholder.
batch::CommandInputs FindReplaceInputs(const std::string& find, const std::string& replace);
batch::CommandInputs ClearAddInputs(batch::ClearAddOp op, const std::string& operand);

// An environment with no spreadsheet program running.
batch::CommandEnvironment QuietEnvironment();

// The result list and the reports of one start command over `folder` (the fixed folder).
struct RunResult {
  std::vector<std::string> lines;
  std::vector<batch::WorkbookReport> reports;
};
RunResult RunStartCommand(batch::CommandInputs inputs, const std::string& folder,
                          const batch::CommandEnvironment& environment = QuietEnvironment(),
                          std::function<void()> onPendingEvents = {},
                          std::optional<workbook::EngineOpeners> engines = std::nullopt);

// True when both paths lie on one file system (a move between them is a rename).
bool OnOneFileSystem(const std::string& a, const std::string& b);

}  // namespace tessaly::testing
