#include "ui/MainWindow.h"

#include <time.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QValidator>

#include "batch/ParallelRun.h"
#include "ui/DropDownList.h"
#include "ui/EtchedGroupBox.h"
#include "ui/FileListMenu.h"
#include "ui/HelpWindow.h"
#include "ui/HotKey.h"
#include "ui/InputBlocker.h"
#include "ui/ListHooks.h"
#include "ui/ProgramIcon.h"
#include "ui/SettingsWindow.h"
#include "ui/StatusBarPanels.h"
#include "ui/UnitLook.h"
#include "ui/WindowHost.h"

namespace tessaly::ui {
namespace {

const QString kUnusedOperand = QString::fromUtf8(batch::kUnusedOperand);
// The dropped operation list's least height in pixels.
constexpr int kOperationListHeight = 160;

// Turns every letter to upper case as it is typed, leaving the cursor where it was.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    for (QChar& c : input) c = c.toUpper();
    return Acceptable;
  }
};

QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const char* text,
                  int fontPixels, const QColor& colour) {
  QLabel* label = PlaceUnit(new QLabel(QString::fromUtf8(text), parent), name, geometry);
  label->setFont(SongFont(fontPixels));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetTextColour(*label, colour);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const char* text) {
  QPushButton* button = PlaceUnit(new QPushButton(QString::fromUtf8(text), parent), name, geometry);
  // A clicked button keeps the focus, and Enter then presses it instead of the default one.
  button->setAutoDefault(true);
  button->setFocusPolicy(Qt::ClickFocus);
  return button;
}

template <typename Box>
Box* MakeTickBox(QWidget* parent, const char* name, QRect geometry, const char* text) {
  Box* box = PlaceUnit(new Box(QString::fromUtf8(text), parent), name, geometry);
  box->setFocusPolicy(Qt::ClickFocus);
  return box;
}

QLineEdit* MakeLineBox(QWidget* parent, const char* name, QRect geometry) {
  QLineEdit* box = PlaceUnit(new QLineEdit(parent), name, geometry);
  box->setFocusPolicy(Qt::StrongFocus);
  return box;
}

// A multi-line list without line wrapping, both scroll bars, black on white.
QPlainTextEdit* MakeList(QWidget* parent, const char* name, QRect geometry) {
  QPlainTextEdit* list = PlaceUnit(new QPlainTextEdit(parent), name, geometry);
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setTabChangesFocus(true);
  list->setFocusPolicy(Qt::ClickFocus);
  QPalette palette = list->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Text, Qt::black);
  }
  list->setPalette(palette);
  return list;
}

bool IsCloseKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier;
}

// What reaches the window while a command runs: the hot key, held by its receiver, and
// Esc while the command works, which asks the run to stop. While the command waits in a
// dialog of its own, an Esc meant for that dialog must not end the program.
bool PassesWhileRunning(const QEvent& event) {
  if (IsHotKeyPress(event)) return true;
  const bool keyEvent =
      event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
  return keyEvent && IsCloseKey(static_cast<const QKeyEvent&>(event)) && CommandWorking();
}

void SetOperandBox(QLineEdit& box, bool used) {
  box.setText(used ? QString() : kUnusedOperand);
  box.setEnabled(used);
}

}  // namespace

MainWindow::MainWindow(std::string runDirectory, QWidget* parent)
    : QDialog(parent),
      runDirectory_(std::move(runDirectory)),
      dialogs_(SystemDialogs()),
      session_(std::make_unique<workbook::WorkbookSession>()) {
  setObjectName(QStringLiteral("MainWindow"));
  // A run treats as many workbooks at once as there are processors; what the window
  // shows is the same as one at a time.
  environment_.jobs = batch::DefaultJobs();
  MakeFixedWindow(*this, QStringLiteral("Tessaly"), 674, 492, false);
  setWindowIcon(ProgramIcon());
  BuildUnits();
  host_ = std::make_unique<WindowHost>(
      HostUnits{*编辑框1, *编辑框2, *编辑框3, *单选框1, *单选框3, *按钮4}, dialogs_, paths_,
      *progress_);
  StartUp();
  CentreOnScreen(*this);
}

MainWindow::~MainWindow() {
  // The list hooks come off while both lists still exist.
  fileListHook_.reset();
  resultListHook_.reset();
  fileListMenu_.reset();
}

// Units are created from the bottom of the stack up, so that each lies over the ones
// created before it.
void MainWindow::BuildUnits() {
  标签6 = PlaceUnit(new QLabel(this), "标签6", {7, 130, 298, 312});
  编辑框1 = MakeList(this, "编辑框1", {5, 128, 320, 344});
  编辑框1->setEnabled(false);
  // Disabled, the file list lets the mouse through to the label below it.
  编辑框1->setAttribute(Qt::WA_TransparentForMouseEvents);
  编辑框2 = MakeList(this, "编辑框2", {328, 128, 344, 344});
  // The commands' report: the user reads, selects and copies it, and types nothing into it.
  编辑框2->setReadOnly(true);
  编辑框2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  分组框1 = PlaceUnit(new EtchedGroupBox(QString(), this), "分组框1", {1, -5, 672, 56});
  编辑框3 = MakeLineBox(分组框1, "编辑框3", {362, 17, 38, 25});
  编辑框3->setValidator(new UpperCaseValidator(编辑框3));
  标签2 = MakeLabel(分组框1, "标签2", {8, 18, 352, 25},
                    "请先设置好单元表格要修改位置和操作项：如 A2", 16, kRed);
  按钮1 = MakeButton(分组框1, "按钮1", {412, 17, 38, 25}, "帮助");
  单选框1 = MakeTickBox<QRadioButton>(分组框1, "单选框1", {463, 12, 94, 16}, "查找替换数据");
  单选框1->setChecked(true);
  单选框3 = MakeTickBox<QRadioButton>(分组框1, "单选框3", {563, 12, 94, 16}, "清除添加数据");
  选择框1 = MakeTickBox<QCheckBox>(分组框1, "选择框1", {463, 34, 96, 16}, "备份原始文件");
  选择框2 = MakeTickBox<QCheckBox>(分组框1, "选择框2", {563, 34, 96, 16}, "移出修改文件");

  标签1 =
      MakeLabel(this, "标签1", {11, 102, 213, 16}, "显示要修改的Excel目录文件列表", 14, Qt::black);
  标签3 = MakeLabel(this, "标签3", {336, 102, 224, 16}, "显示Excel文件修改对应的结果情况", 14,
                    Qt::black);

  分组框2 = PlaceUnit(new EtchedGroupBox(QString(), this), "分组框2", {1, 50, 672, 46});
  标签4 = MakeLabel(分组框2, "标签4", {10, 14, 69, 24}, "查找的数据", 14, Qt::black);
  标签5 = MakeLabel(分组框2, "标签5", {335, 14, 69, 24}, "替换的数据", 14, Qt::black);
  编辑框5 = MakeLineBox(分组框2, "编辑框5", {413, 14, 167, 24});
  编辑框4 = MakeLineBox(分组框2, "编辑框4", {88, 14, 143, 24});
  按钮2 = MakeButton(分组框2, "按钮2", {602, 14, 54, 24}, "开始");
  按钮2->setDefault(true);
  组合框1 =
      PlaceUnit(new DropDownList(kOperationListHeight, 分组框2), "组合框1", {239, 15, 86, 24});
  组合框1->setFont(SongFont(14));
  组合框1->setFocusPolicy(Qt::ClickFocus);
  for (const batch::ClearAddItem& item : batch::ClearAddItems()) {
    组合框1->addItem(
        QString::fromUtf8(item.itemText.data(), static_cast<qsizetype>(item.itemText.size())));
  }
  组合框1->setMaxVisibleItems(组合框1->count());
  组合框1->setCurrentIndex(-1);
  组合框1->hide();

  BuildStatusBar();
  按钮3 = MakeButton(this, "按钮3", {228, 100, 88, 24}, "预读目录文件");
  按钮4 = MakeButton(this, "按钮4", {571, 100, 88, 24}, "预读对应修改");
  按钮4->setEnabled(false);

  setTabOrder(编辑框3, 编辑框4);
  setTabOrder(编辑框4, 编辑框5);

  connect(单选框1, &QRadioButton::clicked, this, &MainWindow::FindReplaceClicked);
  connect(单选框3, &QRadioButton::clicked, this, &MainWindow::ClearAddClicked);
  connect(组合框1, &QComboBox::activated, this, &MainWindow::OperationChosen);
  connect(选择框1, &QCheckBox::clicked, this, [this](bool ticked) { backup_ = ticked; });
  connect(选择框2, &QCheckBox::clicked, this, [this](bool ticked) { moveOut_ = ticked; });
  connect(按钮1, &QPushButton::clicked, this, &MainWindow::HelpClicked);
  connect(按钮2, &QPushButton::clicked, this, &MainWindow::StartClicked);
  connect(按钮3, &QPushButton::clicked, this, &MainWindow::PreReadClicked);
  connect(按钮4, &QPushButton::clicked, this, &MainWindow::PreviewClicked);
}

void MainWindow::BuildStatusBar() {
  状态条1 = PlaceUnit(new QStatusBar(this), "状态条1", {0, 472, 674, 20});
  状态条1->setSizeGripEnabled(false);
  statusPanels_ = std::make_unique<StatusBarPanels>(*状态条1);
  progress_ = std::make_unique<RunProgress>(*statusPanels_);
}

void MainWindow::StartUp() {
  hotKey_ = std::make_unique<HotKey>([this](int id) { HotKeyFeedback(id, 0); },
                                     [this] { RequestSettingsWindow(); });
  hotKeyId_ = hotKey_->Register();
  编辑框1->clear();
  编辑框2->clear();
  settings_ = ReadSettingsInForce(runDirectory_);
  fileListHook_ = std::make_unique<ListHook>(*编辑框1, *编辑框2);
  resultListHook_ = std::make_unique<ListHook>(*编辑框2, *编辑框1);
  fileListMenu_ = std::make_unique<FileListMenu>(*标签6, *编辑框1, *编辑框2, *this);
}

void MainWindow::FindReplaceClicked() {
  if (单选框1->isChecked()) ShowModeUnits(batch::ModifyMode::FindReplace);
}

void MainWindow::ClearAddClicked() {
  if (单选框3->isChecked()) ShowModeUnits(batch::ModifyMode::ClearAdd);
}

// Both modes start with empty operand boxes; clear-and-add shows the operation list with
// no item chosen (ClearAddOp stays as it was) and keeps the boxes disabled until an item
// is picked.
void MainWindow::ShowModeUnits(batch::ModifyMode mode) {
  const bool clearAdd = mode == batch::ModifyMode::ClearAdd;
  组合框1->setVisible(clearAdd);
  编辑框4->clear();
  编辑框5->clear();
  编辑框4->setEnabled(!clearAdd);
  编辑框5->setEnabled(!clearAdd);
  标签4->setText(clearAdd ? QStringLiteral("清除的数据") : QStringLiteral("查找的数据"));
  标签5->setText(clearAdd ? QStringLiteral("添加的数据") : QStringLiteral("替换的数据"));
  if (clearAdd) 组合框1->setCurrentIndex(-1);
}

void MainWindow::OperationChosen(int index) {
  const batch::ClearAddOp op =
      batch::ClearAddOpFromItemText(组合框1->itemText(index).toStdString());
  if (op == batch::ClearAddOp::None) return;
  clearAddOp_ = op;
  const batch::OperandUse uses = batch::OperandsUsed(batch::ModifyMode::ClearAdd, op);
  SetOperandBox(*编辑框4, uses.operand1);
  SetOperandBox(*编辑框5, uses.operand2);
}

void MainWindow::HelpClicked() {
  HelpWindow help(this);
  CentreOnScreen(help);
  help.exec();
}

batch::CommandInputs MainWindow::Inputs() const {
  batch::CommandInputs inputs;
  inputs.position = 编辑框3->text().toStdString();
  inputs.findReplaceTicked = 单选框1->isChecked();
  inputs.clearAddTicked = 单选框3->isChecked();
  inputs.operand1 = 编辑框4->text().toStdString();
  inputs.operand2 = 编辑框5->text().toStdString();
  inputs.clearAddOp = clearAddOp_;
  inputs.backup = backup_;
  inputs.moveOut = moveOut_;
  inputs.fixedFolder = settings_.fixedFolder;
  inputs.filePattern = settings_.filePattern;
  return inputs;
}

template <typename Command>
void MainWindow::RunCommand(Command command, RunProgress::Report report) {
  if (commandRunning_) return;
  commandRunning_ = true;
  progress_->Begin(report);
  host_->BeginCommand();
  {
    InputBlocker blocker(*this, &PassesWhileRunning);
    command();
  }
  progress_->End();
  commandRunning_ = false;
  if (host_->EndedWith()) return;
  if (closeHeld_) {
    closeHeld_ = false;
    close();
    return;
  }
  if (settingsHeld_) {
    settingsHeld_ = false;
    RequestSettingsWindow();
  }
}

// Every run keeps a journal in the journal folder, named by its start time, so that
// tessaly-cli --undo can put its cells back.
void MainWindow::StartClicked() {
  RunCommand(
      [this] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        batch::RunJournal journal(batch::JournalPathFor(batch::JournalFolder(), now));
        batch::CommandEnvironment environment = environment_;
        if (!environment.journal) environment.journal = &journal;
        batch::StartCommand(Inputs(), paths_, *session_, *host_, environment);
      },
      RunProgress::Report::ProgressAndCounts);
}

void MainWindow::PreReadClicked() {
  RunCommand([this] { batch::PreReadFolderFiles(Inputs(), paths_, *host_); },
             RunProgress::Report::Nothing);
}

void MainWindow::PreviewClicked() {
  RunCommand([this] { batch::PreviewCellValues(Inputs(), paths_, *session_, *host_); },
             RunProgress::Report::Progress);
}

void MainWindow::HotKeyFeedback(int id, int /*second*/) {
  if (id == 0 || id != hotKeyId_) return;
  RequestSettingsWindow();
}

// Posted, so that the window opens from the event loop and not from inside the event
// that reported the key.
void MainWindow::RequestSettingsWindow() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (commandRunning_) {
          settingsHeld_ = true;
          return;
        }
        ShowSettingsWindow();
      },
      Qt::QueuedConnection);
}

void MainWindow::ShowSettingsWindow() {
  if (settingsWindow_ != nullptr) {
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
    return;
  }
  SettingsWindow window(runDirectory_, settings_, dialogs_, this);
  settingsWindow_ = &window;
  CentreOnScreen(window);
  window.exec();
  settingsWindow_ = nullptr;
}

// A close request while a command works stops it after the workbook in hand; one that
// comes while the command waits in its own dialog, which the window system keeps the
// window from getting, is only held. The window closes once the command has ended.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (commandRunning_) {
    closeHeld_ = true;
    if (CommandWorking()) host_->RequestStop();
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (IsCloseKey(*event)) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainWindow::reject() { close(); }

}  // namespace tessaly::ui
