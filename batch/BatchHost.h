#pragma once
// The one way the batch commands speak to whoever runs them: the main window, the
// command-line program, or a test's recording host. The commands decide every check,
// message and list line; the host only shows and asks.

#include <string>
#include <vector>

namespace tessaly::batch {

enum class MessageIcon { None, Information, Exclamation, Stop };

// One target cell of a workbook, for hosts that show each (the command-line program).
struct TargetReport {
  std::string sheet;     // the sheet's name; empty when the workbook names none
  std::string cell;      // the position as given
  std::string line;      // what the rule gave for this cell, CR LF included
  bool changed = false;  // the saved file holds the cell's new text
  std::string oldValue;
  std::string newValue;
  std::string failure;  // empty, or this cell's own failure (limit hit, cannot write)
};

// What happened to one workbook of a run or a preview, for hosts that report more than
// the lists (the command-line program's JSON). Hosts that do not need it ignore it. A
// preview's report has no failure (its line shows an empty value); its reason says why a
// workbook gave no value: it could not be opened or lacks the sheet.
struct WorkbookReport {
  std::string path;
  std::string line;      // the result line as appended, CR LF included
  bool changed = false;  // the workbook's file now holds the new text
  std::string oldValue;
  std::string newValue;
  std::string failure;  // empty, or the failure text shown in the line
  std::string reason;   // why it failed, in short English words; empty when unknown
  // Every target cell read, in order; empty when the workbook did not open or lacks the
  // sheet. The fields above are the workbook's, and its first target's values.
  std::vector<TargetReport> targets;
};

class BatchHost {
 public:
  virtual ~BatchHost() = default;

  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  // The folder dialog; the empty text when cancelled.
  virtual std::string AskForFolder() = 0;
  virtual void ClearFileList() = 0;
  virtual void AppendToFileList(const std::string& text) = 0;
  virtual void ClearResultList() = 0;
  virtual void AppendToResultList(const std::string& text) = 0;
  virtual std::string FileListText() = 0;
  virtual void FocusPositionBox() = 0;
  virtual void UntickModeBoxes() = 0;
  virtual void EnablePreviewButton() = 0;
  // Lets pending events be processed; false asks the command to stop. A start command
  // stops after the workbook in hand, and still syncs the folders it changed.
  virtual bool ProcessPendingEvents() = 0;
  // The program ends with this exit code; the command returns right after calling it.
  virtual void EndProgram(int exitCode) = 0;
  virtual void WorkbookTreated(const WorkbookReport& /*report*/) {}
};

}  // namespace tessaly::batch
