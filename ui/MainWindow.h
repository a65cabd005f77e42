#pragma once
// The main window: the settings of a run in its upper half, the file list and the result
// list side by side below, a status bar along the bottom. It owns the settings in force,
// the PathList and the workbook session, and runs the commands of its buttons.

#include <QDialog>
#include <memory>
#include <string>

#include "batch/CellRule.h"
#include "batch/Commands.h"
#include "ui/RunProgress.h"
#include "ui/SettingsInForce.h"
#include "ui/WindowDialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tessaly::ui {

class FileListMenu;
class HotKey;
class ListHook;
class SettingsWindow;
class StatusBarPanels;
class WindowHost;

class MainWindow : public QDialog {
  Q_OBJECT
 public:
  // `runDirectory` is where the settings file is found (its text followed by "配置.ini").
  explicit MainWindow(std::string runDirectory, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Tests answer the dialogs and choose the machine the commands see.
  void SetDialogs(WindowDialogs dialogs) { dialogs_ = std::move(dialogs); }
  void SetCommandEnvironment(batch::CommandEnvironment environment) {
    environment_ = std::move(environment);
  }

  const SettingsInForce& Settings() const { return settings_; }
  batch::ClearAddOp CurrentClearAddOp() const { return clearAddOp_; }
  bool BackupOption() const { return backup_; }
  bool MoveOutOption() const { return moveOut_; }
  int HotKeyId() const { return hotKeyId_; }
  const batch::PathList& Paths() const { return paths_; }
  bool CommandRunning() const { return commandRunning_; }
  // The settings window while it is open.
  SettingsWindow* OpenSettingsWindow() const { return settingsWindow_; }

  // The hot key's feedback: the id of the key pressed.
  void HotKeyFeedback(int id, int second);
  // Opens the settings window, or brings it to the front; held while a command runs.
  void RequestSettingsWindow();

  QPushButton* 按钮4;
  QPushButton* 按钮3;
  QStatusBar* 状态条1;
  QGroupBox* 分组框2;
  QLabel* 标签3;
  QLabel* 标签1;
  QGroupBox* 分组框1;
  QPlainTextEdit* 编辑框2;
  QPlainTextEdit* 编辑框1;
  QLabel* 标签6;
  QCheckBox* 选择框2;
  QCheckBox* 选择框1;
  QRadioButton* 单选框3;
  QRadioButton* 单选框1;
  QPushButton* 按钮1;
  QLabel* 标签2;
  QLineEdit* 编辑框3;
  QComboBox* 组合框1;
  QPushButton* 按钮2;
  QLineEdit* 编辑框4;
  QLineEdit* 编辑框5;
  QLabel* 标签5;
  QLabel* 标签4;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void BuildUnits();
  void BuildStatusBar();
  void StartUp();

  void FindReplaceClicked();
  void ClearAddClicked();
  void ShowModeUnits(batch::ModifyMode mode);
  void OperationChosen(int index);
  void HelpClicked();
  void StartClicked();
  void PreReadClicked();
  void PreviewClicked();

  batch::CommandInputs Inputs() const;
  // Runs a command with the window's input held off; a close request or a hot-key press
  // that came meanwhile is acted on afterwards. The status bar shows what it reports.
  template <typename Command>
  void RunCommand(Command command, RunProgress::Report report);
  void ShowSettingsWindow();

  std::string runDirectory_;
  WindowDialogs dialogs_;
  batch::CommandEnvironment environment_;
  SettingsInForce settings_;
  batch::ClearAddOp clearAddOp_ = batch::ClearAddOp::None;
  bool backup_ = false;
  bool moveOut_ = false;
  int hotKeyId_ = 0;
  batch::PathList paths_;
  std::unique_ptr<workbook::WorkbookSession> session_;
  std::unique_ptr<StatusBarPanels> statusPanels_;
  std::unique_ptr<RunProgress> progress_;
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<HotKey> hotKey_;
  std::unique_ptr<ListHook> fileListHook_;
  std::unique_ptr<ListHook> resultListHook_;
  std::unique_ptr<FileListMenu> fileListMenu_;
  SettingsWindow* settingsWindow_ = nullptr;
  bool commandRunning_ = false;
  bool closeHeld_ = false;
  bool settingsHeld_ = false;
};

}  // namespace tessaly::ui
