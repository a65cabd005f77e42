/*
 * Passes each request of a batch command on to the main window's units, the dialogs or the
 * progress display. Clearing the result list restarts the progress count and each line appended
 * advances it, so a command must clear before it appends. A stop request is only a flag, which the
 * command sees through ProcessPendingEvents.
 */
#include "ui/WindowHost.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/InputBlocker.h"
#include "ui/ListText.h"
#include "ui/RunProgress.h"

namespace tessaly::ui {

WindowHost::WindowHost(HostUnits units, const WindowDialogs& dialogs, const batch::PathList& paths,
                       RunProgress& progress)
    : units_(units), dialogs_(dialogs), paths_(paths), progress_(progress) {}

void WindowHost::ShowMessage(const std::string& text, const std::string& caption,
                             batch::MessageIcon icon) {
  // Needs a name: an unnamed temporary would be destroyed before the dialog opens.
  const BusyPointerPause pause;
  dialogs_.showMessage(text, caption, icon);
}

std::string WindowHost::AskForFolder() {
  const BusyPointerPause pause;
  return dialogs_.askForFolder();
}

void WindowHost::ClearFileList() { units_.fileList.clear(); }

void WindowHost::AppendToFileList(const std::string& text) { AppendToList(units_.fileList, text); }

void WindowHost::ClearResultList() {
  units_.resultList.clear();
  progress_.WorkStarted();
}

// Each workbook a command treats gives one result line.
void WindowHost::AppendToResultList(const std::string& text) {
  AppendToList(units_.resultList, text);
  // The size is read afresh at each line; with three paths, the second line after a clear reports
  // 2 of 3.
  progress_.WorkbookDone(paths_.size());
}

std::string WindowHost::FileListText() { return ListTextWithCrLf(units_.fileList); }

void WindowHost::FocusPositionBox() { units_.positionBox.setFocus(Qt::OtherFocusReason); }

void WindowHost::UntickModeBoxes() { UntickRadioPair(units_.clearAddBox, units_.findReplaceBox); }

void WindowHost::EnablePreviewButton() { units_.previewButton.setEnabled(true); }

bool WindowHost::ProcessPendingEvents() {
  // Events run before the flag is read, so a RequestStop made by one of them already gives false
  // from this call.
  QCoreApplication::processEvents();
  return !stopRequested_;
}

void WindowHost::EndProgram(int exitCode) {
  // Noted first, so that EndedWith() has the code while endProgram is still running.
  endedWith_ = exitCode;
  dialogs_.endProgram(exitCode);
}

void WindowHost::WorkbookTreated(const batch::WorkbookReport& report) { progress_.Counted(report); }

void UntickRadioPair(QRadioButton& first, QRadioButton& second) {
  // An auto-exclusive button that is the checked one of its group ignores setChecked(false), so
  // both must leave the group before either is unticked.
  first.setAutoExclusive(false);
  second.setAutoExclusive(false);
  first.setChecked(false);
  second.setChecked(false);
  first.setAutoExclusive(true);
  second.setAutoExclusive(true);
}

}  // namespace tessaly::ui
