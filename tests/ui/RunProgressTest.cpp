// The status bar's last panel during and after the commands that treat workbooks: "n / N"
// while the start command or the preview works, the counts after a run, all of it readable
// within the bar; and a close request that stops a run.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "tests/ui/UiTestSupport.h"
#include "ui/MainWindow.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

namespace {

QLabel& Panel(MainWindow& window, int number) {
  return *window.状态条1->findChild<QLabel*>(QStringLiteral("面板%1").arg(number));
}

// Every text of the last panel that the window showed while the events were processed.
class PanelWatch {
 public:
  explicit PanelWatch(MainWindow& window) : panel_(Panel(window, 5)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (seen_.isEmpty() || seen_.last() != panel_.text()) seen_ << panel_.text();
      if (onChange_ && seen_.size() != reported_) {
        reported_ = seen_.size();
        onChange_(seen_.last());
      }
    });
    timer_.start(0);
  }
  QStringList Seen() const { return seen_; }
  void OnChange(std::function<void(const QString&)> action) { onChange_ = std::move(action); }

 private:
  QLabel& panel_;
  QTimer timer_;
  QStringList seen_;
  qsizetype reported_ = 0;
  std::function<void(const QString&)> onChange_;
};

}  // namespace

class RunProgressTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempRunDirectory> run_;
  std::unique_ptr<QTemporaryDir> work_;
  std::unique_ptr<MainWindow> window_;
  AnsweringDialogs answers_;
  QString folder_;

  MainWindow& W() { return *window_; }

  // 一月.xlsx and 二月.xlsx (A2 "一月 数据" and "二月数据") and 三月.xlsx, which is no workbook.
  void MakeFolder() {
    folder_ = work_->path() + QStringLiteral("/数据");
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY(QFile::copy(QStringLiteral(TESSALY_FIXTURES_DIR "/batch/january.xlsx"),
                        folder_ + QStringLiteral("/一月.xlsx")));
    QVERIFY(QFile::copy(QStringLiteral(TESSALY_FIXTURES_DIR "/batch/february.xlsx"),
                        folder_ + QStringLiteral("/二月.xlsx")));
    QFile damaged(folder_ + QStringLiteral("/三月.xlsx"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a workbook");
  }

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

  void StartRun() {
    W().编辑框3->setText(QStringLiteral("A2"));
    W().编辑框4->setText(QStringLiteral("一月"));
    W().编辑框5->setText(QStringLiteral("1月"));
    answers_.folders.push_back(folder_.toStdString());
    QTest::mouseClick(W().按钮2, Qt::LeftButton);
  }

  // The last panel's text lies whole within the bar, and so do the other panels' texts.
  void ExpectPanelsReadable() {
    QStatusBar& bar = *W().状态条1;
    for (int number = 1; number <= 5; ++number) {
      QLabel& panel = Panel(W(), number);
      const int room = std::min(panel.contentsRect().width(), bar.width() - panel.x());
      QVERIFY2(panel.fontMetrics().horizontalAdvance(panel.text()) + 2 * panel.indent() <= room,
               qPrintable(QStringLiteral("面板%1 \"%2\" cut").arg(number).arg(panel.text())));
      if (number > 1) QCOMPARE(panel.x(), Panel(W(), number - 1).geometry().right() + 1);
    }
  }

 private slots:
  void init() {
    answers_ = {};
    run_ = std::make_unique<TempRunDirectory>();
    work_ = std::make_unique<QTemporaryDir>();
    MakeFolder();
    QFile settings(QString::fromStdString(run_->SettingsFile()));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[文本]\n07=1\n");
  }
  void cleanup() { window_.reset(); }

  void runShowsProgressThenCounts() {
    OpenWindow();
    PanelWatch watch(W());
    bool readableDuringRun = false;
    watch.OnChange([&](const QString& text) {
      if (text != u"2 / 3") return;
      ExpectPanelsReadable();
      readableDuringRun = true;
      SaveScreenshot(W(), QStringLiteral("main-window-during-run"));
    });
    StartRun();
    QCOMPARE(answers_.messages,
             (std::vector<ShownMessage>{{"完成", "提示", batch::MessageIcon::Information}}));
    QCOMPARE(watch.Seen(), QStringList({"", "1 / 3", "2 / 3", "3 / 3"}));
    QVERIFY(readableDuringRun);
    // 一月 changed, 三月 cannot be opened, 二月 does not hold the text.
    QCOMPARE(Panel(W(), 5).text(), QStringLiteral("改 1 · 未改 1 · 失败 1"));
    ExpectPanelsReadable();
    QCOMPARE(Panel(W(), 4).text(), QStringLiteral("版本 " TESSALY_VERSION));
    SaveScreenshot(W(), QStringLiteral("main-window-after-run-counts"));

    // The pre-read treats no workbook: it empties the panel, and the panels are as at start.
    answers_.folders.push_back(folder_.toStdString());
    QTest::mouseClick(W().按钮3, Qt::LeftButton);
    QVERIFY(Panel(W(), 5).text().isEmpty());
    QCOMPARE(Panel(W(), 1).geometry(), QRect(0, 0, 200, 20));
    QCOMPARE(Panel(W(), 5).geometry(), QRect(650, 0, 50, 20));
  }

  void previewShowsProgressAndKeepsIt() {
    OpenWindow();
    answers_.folders.push_back(folder_.toStdString());
    QTest::mouseClick(W().按钮3, Qt::LeftButton);
    W().编辑框3->setText(QStringLiteral("A2"));
    PanelWatch watch(W());
    QTest::mouseClick(W().按钮4, Qt::LeftButton);
    QCOMPARE(watch.Seen(), QStringList({"1 / 3", "2 / 3", "3 / 3"}));
    QCOMPARE(Panel(W(), 5).text(), QStringLiteral("3 / 3"));
    ExpectPanelsReadable();
  }

  // A refused run leaves the panel as it was.
  void refusedRunKeepsThePanel() {
    OpenWindow();
    StartRun();
    const QString counts = Panel(W(), 5).text();
    QVERIFY(!counts.isEmpty());
    W().编辑框5->clear();
    QTest::mouseClick(W().按钮2, Qt::LeftButton);
    QCOMPARE(answers_.messages.back().text, std::string("查找替换数据未填写完整！"));
    QCOMPARE(Panel(W(), 5).text(), counts);
  }

  // A close request while the run works (the close box, or Esc whichever unit has the
  // focus) stops it once the workbook in hand is done, and then the window closes. The
  // workbooks after it are left as they were.
  void closeDuringARunStopsIt_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("close box") << "close";
    QTest::newRow("Esc") << "escape";
  }

  void closeDuringARunStopsIt() {
    QFETCH(QString, request);
    OpenWindow();
    PanelWatch watch(W());
    watch.OnChange([&](const QString& text) {
      if (text != u"1 / 3") return;
      if (request == u"close")
        W().close();
      else
        QTest::keyClick(W().编辑框3, Qt::Key_Escape);
      QVERIFY(W().CommandRunning());
    });
    StartRun();
    QVERIFY(!W().isVisible());
    QCOMPARE(W().编辑框2->toPlainText(), QStringLiteral("【发现替换】 \n"));
    QCOMPARE(Panel(W(), 5).text(), QStringLiteral("改 1 · 未改 0 · 失败 0"));
    // Stopped, the run has no closing message, and the program was not ended from inside it.
    QVERIFY(answers_.messages.empty());
    QVERIFY(answers_.endedWith.empty());
  }
};

QTEST_MAIN(RunProgressTest)
#include "RunProgressTest.moc"
