// The buttons of the main window running the batch commands through the window's host:
// a full run, the pre-read and the preview, their refusals, and the window holding off
// input while a command runs.

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/ui/UiTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/SettingsWindow.h"
#include "workbook/WorkbookSession.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;
using batch::MessageIcon;

namespace {

// Reads A2 back through a session of its own, from the file on disk, so the tests see what a
// command saved and not what the window shows. A file that can't be opened gives "<not opened>",
// which matches no expected value and shows up readably in the failed comparison.
std::string CellA2(const std::string& path) {
  workbook::WorkbookSession session;
  session.StartApplication();
  session.AttachWorkbooks();
  if (!session.OpenWorkbook(path)) return "<not opened>";
  session.SelectSheet(1);
  session.SetRangeStart("A2");
  session.SetRangeEnd("A2");
  std::string value = session.ReadRangeValue();
  session.CloseAllWorkbooks();
  session.ReleaseWorkbooks();
  return value;
}

// Puts a newline after the last line too: {"a", "b"} becomes "a\nb\n", the form in which the
// window's two lists are compared.
QString Lines(const QStringList& lines) { return lines.join(u'\n') + u'\n'; }

}  // namespace

// Every test starts from the folders and settings file made by init() and opens the window itself,
// so that it can still change the settings file first, as preReadThenPreview does.
class CommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempRunDirectory> run_;
  std::unique_ptr<QTemporaryDir> work_;
  std::unique_ptr<MainWindow> window_;
  // The window's dialogs keep a pointer to this object. It has to stay in place while a window
  // exists, which is why init() assigns to it and cleanup() destroys the window first.
  AnsweringDialogs answers_;
  QString folder_;  // two workbooks: 一月.xlsx (A2 "一月 数据") and 二月.xlsx (A2 "二月数据")

  MainWindow& W() { return *window_; }
  QString Path(const char* name) const { return folder_ + u'/' + QString::fromUtf8(name); }

  // Needs init() to have written the settings file. The commands get an empty process list, and
  // backup and move-out folders that lie beside folder_ and not in it, so nothing outside the
  // temporary folder is used.
  void OpenWindow() {
    window_ = std::make_unique<MainWindow>(run_->path);
    window_->SetDialogs(answers_.Dialogs());
    batch::CommandEnvironment environment;
    environment.processList = [] { return std::vector<platform::RunningProcess>{}; };
    environment.backupFolder = (work_->path() + "/备份文件夹").toStdString();
    environment.moveOutFolder = (work_->path() + "/移出文件夹").toStdString();
    window_->SetCommandEnvironment(environment);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  // The position goes in as key events, so whatever the field does to typed text takes effect:
  // "a2" ends up as "A2". Keys add to the text already there, while setText replaces it.
  void EnterFindReplace(const char* position, const char* find, const char* replace) {
    QTest::keyClicks(W().编辑框3, position);
    // Chinese text cannot be typed key by key here; it is put in as an input method would.
    W().编辑框4->setText(QString::fromUtf8(find));
    W().编辑框5->setText(QString::fromUtf8(replace));
  }

 private slots:
  // Qt Test calls this before every test function and again for every data row, so no row sees
  // workbooks changed by an earlier one.
  void init() {
    answers_ = {};
    run_ = std::make_unique<TempRunDirectory>();
    work_ = std::make_unique<QTemporaryDir>();
    folder_ = work_->path() + QStringLiteral("/数据");
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY(
        QFile::copy(QStringLiteral(TESSALY_FIXTURES_DIR "/batch/january.xlsx"), Path("一月.xlsx")));
    QVERIFY(QFile::copy(QStringLiteral(TESSALY_FIXTURES_DIR "/batch/february.xlsx"),
                        Path("二月.xlsx")));
    // The run treats 2007-format workbooks, as the settings file says.
    QFile settings(QString::fromStdString(run_->SettingsFile()));
    // The file is closed when init() returns, so its text is on disk before a test opens the
    // window.
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[文本]\n07=1\n");
  }
  // Runs after a failed test as well. The window must go before the next init() replaces the
  // directories it was opened with.
  void cleanup() { window_.reset(); }

  void fullRunThroughTheStartButton() {
    OpenWindow();
    EnterFindReplace("a2", "一月", "1月");
    QCOMPARE(W().编辑框3->text(), QStringLiteral("A2"));
    // Ticking this box is what brings the backup: the result line then names 备份原件 and the file,
    // and a copy appears in the backup folder.
    QTest::mouseClick(W().选择框1, Qt::LeftButton);
    answers_.folders.push_back(folder_.toStdString());
    QTest::mouseClick(W().按钮2, Qt::LeftButton);

    QCOMPARE(answers_.folderQuestions, 1);
    QCOMPARE(answers_.messages,
             (std::vector<ShownMessage>{{"完成", "提示", MessageIcon::Information}}));
    // Names sorted byte-wise: 一 (E4 B8 80) before 二 (E4 BA 8C).
    QCOMPARE(W().编辑框1->toPlainText(), Lines({folder_ + QStringLiteral("/一月.xlsx"),
                                                folder_ + QStringLiteral("/二月.xlsx")}));
    QCOMPARE(W().编辑框2->toPlainText(), Lines({QStringLiteral("【发现替换】  备份原件 一月.xlsx"),
                                                QStringLiteral("【未符合不替换】")}));
    QCOMPARE(W().Paths().size(), size_t(2));
    // Just the matching part of the cell is replaced: "一月 数据" becomes "1月 数据". "二月数据" doesn't
    // contain 一月 and stays, which is the second result line.
    QCOMPARE(CellA2(Path("一月.xlsx").toStdString()), std::string("1月 数据"));
    QCOMPARE(CellA2(Path("二月.xlsx").toStdString()), std::string("二月数据"));
    QVERIFY(QFile::exists(work_->path() + QStringLiteral("/备份文件夹/一月.xlsx")));
    // The lists show their end.
    QCOMPARE(W().编辑框1->textCursor().position(), W().编辑框1->document()->characterCount() - 1);
    SaveScreenshot(W(), QStringLiteral("main-window-after-run"));
  }

  void startRefusals_data() {
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusOnPosition");
    // The position is filled in here, so the missing replacement alone causes the refusal.
    QTest::newRow("replacement empty") << "A2"
                                       << "x"
                                       << ""
                                       << "查找替换数据未填写完整！" << false;
    QTest::newRow("position empty") << ""
                                    << "x"
                                    << "y"
                                    << "单元表格位置没有设置！" << true;
  }

  void startRefusals() {
    QFETCH(QString, position);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, message);
    QFETCH(bool, focusOnPosition);
    OpenWindow();
    // The qPrintable buffers live until the end of this call, long enough because the fields take
    // their text within it.
    EnterFindReplace(qPrintable(position), qPrintable(find), qPrintable(replace));
    // Starts the focus elsewhere, so the check at the end passes only if the refusal itself moves
    // it to the position field.
    W().编辑框5->setFocus();
    QTest::mouseClick(W().按钮2, Qt::LeftButton);
    QCOMPARE(
        answers_.messages,
        (std::vector<ShownMessage>{{message.toStdString(), "提示", MessageIcon::Information}}));
    // Both refusals come before the user is asked for a folder.
    QCOMPARE(answers_.folderQuestions, 0);
    if (focusOnPosition) QCOMPARE(W().focusWidget(), W().编辑框3);
  }

  void cancelledFolderKeepsTheLists() {
    OpenWindow();
    EnterFindReplace("A2", "一月", "1月");
    answers_.folders.push_back(folder_.toStdString());
    // Uses up the single queued folder, so the next question gets an empty string, which stands
    // for a cancelled dialog.
    QTest::mouseClick(W().按钮2, Qt::LeftButton);
    const QString files = W().编辑框1->toPlainText(), results = W().编辑框2->toPlainText();
    answers_.messages.clear();
    QTest::mouseClick(W().按钮2, Qt::LeftButton);  // the dialog is cancelled
    QVERIFY(answers_.messages.empty());
    QCOMPARE(W().编辑框1->toPlainText(), files);
    // A second real run would show here: A2 now holds "1月 数据", so 一月 would no longer be found and
    // the result lines would differ.
    QCOMPARE(W().编辑框2->toPlainText(), results);
  }

  void preReadThenPreview() {
    // A fixed folder does not spare the pre-read its dialog.
    QFile settings(QString::fromStdString(run_->SettingsFile()));
    // Appending puts the new lines after "07=1", inside the same [文本] section.
    QVERIFY(settings.open(QIODevice::Append));
    settings.write("保存=1\n文件目录=/nowhere\n");
    // Closed by hand because the window reads the file while this object is still in scope.
    settings.close();
    OpenWindow();
    // Shows that the fixed folder was really read. Without this, the dialog appearing below would
    // prove nothing.
    QCOMPARE(W().Settings().fixedFolder, std::string("/nowhere"));
    QTest::keyClicks(W().编辑框4, "kept");
    answers_.folders.push_back(folder_.toStdString());
    QTest::mouseClick(W().按钮3, Qt::LeftButton);
    QCOMPARE(answers_.folderQuestions, 1);
    QVERIFY(answers_.messages.empty());
    QCOMPARE(W().编辑框1->toPlainText(), Lines({folder_ + QStringLiteral("/一月.xlsx"),
                                                folder_ + QStringLiteral("/二月.xlsx")}));
    QVERIFY(W().编辑框2->toPlainText().isEmpty());
    QVERIFY(W().按钮4->isEnabled());

    QTest::keyClicks(W().编辑框3, "a2");
    QTest::mouseClick(W().按钮4, Qt::LeftButton);
    // The preview lists the value without its inner space, "一月 数据" as 【 一月数据 】, but the workbook
    // keeps it, as the later read of A2 checks.
    QCOMPARE(W().编辑框2->toPlainText(),
             Lines({QStringLiteral("【 一月数据 】"), QStringLiteral("【 二月数据 】")}));
    QCOMPARE(answers_.messages,
             (std::vector<ShownMessage>{{"读取完成", "信息：", MessageIcon::Information}}));
    // Both mode boxes unticked, the rest of the window as it was.
    QVERIFY(!W().单选框1->isChecked() && !W().单选框3->isChecked());
    QCOMPARE(W().编辑框4->text(), QStringLiteral("kept"));
    QVERIFY(!W().组合框1->isVisible());
    QCOMPARE(CellA2(Path("一月.xlsx").toStdString()), std::string("一月 数据"));

    // The start button now asks for a mode; ticking one makes the group exclusive again.
    answers_.messages.clear();
    QTest::mouseClick(W().按钮2, Qt::LeftButton);
    QCOMPARE(answers_.messages, (std::vector<ShownMessage>{{"请先选择参数设置项！", "参数设置",
                                                            MessageIcon::Information}}));
    // Two clicks are needed to show exclusivity: were the boxes still independent, both would now
    // be ticked.
    QTest::mouseClick(W().单选框3, Qt::LeftButton);
    QTest::mouseClick(W().单选框1, Qt::LeftButton);
    QVERIFY(W().单选框1->isChecked() && !W().单选框3->isChecked());
  }

  void previewRefusals_data() {
    QTest::addColumn<bool>("fileListFilled");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    // Both the list and the position are missing here, so the message shows that the list is
    // checked first.
    QTest::newRow("file list empty, position empty") << false << "预读目录文件为空！"
                                                     << "提示" << int(MessageIcon::Stop);
    QTest::newRow("position empty") << true << "请指定要修改的单元位置"
                                    << "友情提示" << int(MessageIcon::Exclamation);
  }

  void previewRefusals() {
    QFETCH(bool, fileListFilled);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    OpenWindow();
    // The empty string acts as a cancelled dialog and leaves the file list empty for the first
    // row.
    answers_.folders.push_back(fileListFilled ? folder_.toStdString() : std::string());
    QTest::mouseClick(W().按钮3, Qt::LeftButton);
    // A disabled button would swallow the click, and the preview's own checks would never be
    // reached.
    W().按钮4->setEnabled(true);
    W().编辑框5->setFocus();
    QTest::mouseClick(W().按钮4, Qt::LeftButton);
    QCOMPARE(answers_.messages,
             (std::vector<ShownMessage>{
                 {message.toStdString(), caption.toStdString(), static_cast<MessageIcon>(icon)}}));
    if (fileListFilled) QCOMPARE(W().focusWidget(), W().编辑框3);
    // A preview that completes unticks both mode boxes; a refused one must leave them alone.
    QVERIFY(W().单选框1->isChecked());
  }

  // What the user does while a command runs (here: while its folder dialog is open, as
  // the scan lets events through) waits or is dropped.
  void inputHeldWhileACommandRuns_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("clicks and keys dropped") << "input";
    QTest::newRow("close held") << "close";
    QTest::newRow("Alt+F1 held") << "hotkey";
  }

  // The folder dialog's answer function plays the user: it runs in the middle of the command
  // started by the click on 按钮2, does the row's action, and then returns the folder so that the
  // run goes on to its end.
  void inputHeldWhileACommandRuns() {
    QFETCH(QString, action);
    OpenWindow();
    EnterFindReplace("A2", "一月", "1月");
    bool settingsOpenedDuringRun = false;
    WindowDialogs dialogs = answers_.Dialogs();
    bool runningDuringDialog = false, visibleDuringDialog = false;
    QWidget* focusBefore = nullptr;
    // The pointer: busy while the command works, ordinary while it asks the user.
    bool pointerDuringDialog = false, busyWhileWorking = false;
    batch::CommandEnvironment environment;
    // Replaces the environment set by OpenWindow, folders included, and uses the process query as
    // a probe, since the command makes it while working.
    environment.processList = [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      busyWhileWorking = cursor != nullptr && cursor->shape() == Qt::BusyCursor;
      return std::vector<platform::RunningProcess>{};
    };
    environment.backupFolder = (work_->path() + "/备份文件夹").toStdString();
    environment.moveOutFolder = (work_->path() + "/移出文件夹").toStdString();
    W().SetCommandEnvironment(environment);
    QWidget* focusAfter = nullptr;
    dialogs.askForFolder = [&] {
      runningDuringDialog = W().CommandRunning();
      pointerDuringDialog = QGuiApplication::overrideCursor() == nullptr;
      if (action == u"input") {
        // As the window system delivers it, through the window: the focus must not move.
        focusBefore = QApplication::focusWidget();
        QTest::mouseClick(W().windowHandle(), Qt::LeftButton, {},
                          W().按钮3->mapTo(&W(), W().按钮3->rect().center()));
        focusAfter = QApplication::focusWidget();
        // Unlike the click above, these go straight to the widgets, so a focus or window check
        // alone would not stop them.
        QTest::mouseClick(W().按钮3, Qt::LeftButton);
        QTest::mouseClick(W().单选框3, Qt::LeftButton);
        // Were this key let through, the position would no longer read "A2".
        QTest::keyClicks(W().编辑框3, "9");
        QTest::keyClick(W().编辑框4, Qt::Key_Escape);
      } else if (action == u"close") {
        W().close();
      } else {
        QTest::keyClick(W().编辑框3, Qt::Key_F1, Qt::AltModifier);
        QCoreApplication::processEvents();
        settingsOpenedDuringRun = W().OpenSettingsWindow() != nullptr;
      }
      // Gives anything the action queued a chance to take effect before the flags are read.
      QCoreApplication::processEvents();
      visibleDuringDialog = W().isVisible();
      return folder_.toStdString();
    };
    W().SetDialogs(dialogs);
    bool settingsOpenedAfter = false;
    if (action == u"hotkey") {
      // Must be set up before the click: a modal window runs its own event loop, and this timer is
      // what closes it from within.
      WhenModalShown([&](QWidget* modal) {
        settingsOpenedAfter = qobject_cast<SettingsWindow*>(modal) != nullptr;
        modal->close();
      });
    }
    QTest::mouseClick(W().按钮2, Qt::LeftButton);
    QVERIFY(runningDuringDialog && visibleDuringDialog);
    QVERIFY(busyWhileWorking && pointerDuringDialog);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // A close request made during the folder dialog also lets the run finish with its closing
    // message.
    QCOMPARE(answers_.messages.size(), size_t(1));
    QCOMPARE(W().isVisible(), action != u"close");
    if (action == u"input") {
      QCOMPARE(W().编辑框3->text(), QStringLiteral("A2"));
      QCOMPARE(focusAfter, focusBefore);
      QVERIFY(W().单选框1->isChecked());
      // The pre-read enables this button, so its being disabled proves that both clicks on 按钮3
      // were dropped.
      QVERIFY(!W().按钮4->isEnabled());
      // One result line for each of the two workbooks: Esc did not cut the run short.
      QCOMPARE(W().编辑框2->toPlainText().count(u'\n'), 2);
    }
    if (action == u"hotkey") {
      QVERIFY(!settingsOpenedDuringRun);
      // The held key may take effect after the click has returned, so this keeps processing events
      // until the settings window has been seen.
      QTRY_VERIFY(settingsOpenedAfter);
    }
  }
};

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
