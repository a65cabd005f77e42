#pragma once
// The main window's side of the batch commands: the commands show messages, ask for a
// folder and fill the two lists through it.

#include <optional>

#include "batch/BatchHost.h"
#include "batch/Commands.h"
#include "ui/WindowDialogs.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tessaly::ui {

class RunProgress;

// The units of the main window the commands reach.
struct HostUnits {
  QPlainTextEdit& fileList;
  QPlainTextEdit& resultList;
  QLineEdit& positionBox;
  QRadioButton& findReplaceBox;
  QRadioButton& clearAddBox;
  QPushButton& previewButton;
};

class WindowHost : public batch::BatchHost {
 public:
  // `paths` is the window's PathList, whose size is the number of workbooks a command treats.
  WindowHost(HostUnits units, const WindowDialogs& dialogs, const batch::PathList& paths,
             RunProgress& progress);

  void ShowMessage(const std::string& text, const std::string& caption,
                   batch::MessageIcon icon) override;
  std::string AskForFolder() override;
  void ClearFileList() override;
  void AppendToFileList(const std::string& text) override;
  void ClearResultList() override;
  void AppendToResultList(const std::string& text) override;
  std::string FileListText() override;
  void FocusPositionBox() override;
  void UntickModeBoxes() override;
  void EnablePreviewButton() override;
  // False once the window is to close (RequestStop).
  bool ProcessPendingEvents() override;
  void EndProgram(int exitCode) override;
  void WorkbookTreated(const batch::WorkbookReport& report) override;

  // A command starts: no stop asked for yet.
  void BeginCommand() { stopRequested_ = false; }
  // The window is to close: the command stops at its next look at pending events.
  void RequestStop() { stopRequested_ = true; }

  // The exit code a command ended the program with, if any.
  std::optional<int> EndedWith() const { return endedWith_; }

 private:
  HostUnits units_;
  const WindowDialogs& dialogs_;
  const batch::PathList& paths_;
  RunProgress& progress_;
  std::optional<int> endedWith_;
  bool stopRequested_ = false;
};

// Unticks both radio boxes of a group; their exclusivity is suspended while it is done.
void UntickRadioPair(QRadioButton& first, QRadioButton& second);

}  // namespace tessaly::ui
