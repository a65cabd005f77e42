// The three windows as the user meets them: the main window's layout, start-up, mode and
// operation switching, option flags, the list menu and scrolling in step, the settings
// window opened with Alt+F1, and the help window.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTranslator>
#include <QWheelEvent>
#include <stdexcept>

#include "settings/SettingsFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/HelpText.h"
#include "ui/HelpWindow.h"
#include "ui/ListText.h"
#include "ui/MainWindow.h"
#include "ui/ProgramFault.h"
#include "ui/QtTexts.h"
#include "ui/SettingsWindow.h"
#include "ui/UnitLook.h"

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::ui::testing;

namespace {

// The QFile closes when it goes out of scope, so the content is on disk before the caller opens a
// window that reads it. A failing QVERIFY marks the test as failed and, by default, leaves just
// this helper.
void WriteFile(const std::string& path, const QByteArray& content) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Picks an item in the drop-down list the way a user does: open it, click the item.
void ChooseItem(QComboBox& combo, const QString& text) {
  // The item is picked with a real mouse click because setCurrentIndex() from code does not choose
  // an operation; stateSetFromCodeRaisesNothing relies on that difference.
  combo.showPopup();
  QAbstractItemView* view = combo.view();
  QTRY_VERIFY(view->isVisible());
  const QModelIndex index = view->model()->index(combo.findText(text), 0);
  // visualRect() depends on the scroll position, so the item is brought into view before its
  // rectangle is taken. That rectangle is in viewport coordinates, which is why the click goes to
  // the viewport and not to the view.
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  // Waiting for the list to close keeps the caller's next click from landing in the popup instead
  // of the window.
  QTRY_VERIFY(!view->isVisible());
}

// A right press at `pos` of the main window's client area, delivered as the window
// system delivers it, so that the unit under the mouse receives it.
void RightPressAt(MainWindow& window, QPoint pos) {
  // The events go to the QWindow, so Qt itself finds the child under `pos`. Platforms differ in
  // whether the press or the release asks for the context menu, so both are sent. A handler set
  // with WhenPopupShown has to be in place before this call.
  QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, pos);
  QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, pos);
}

// Where a unit's text runs past what can be seen of the unit (its own rectangle within its
// parent's), the unit's name and by how many pixels; empty when every text fits.
QString TextOverrun(QWidget& unit) {
  // Each kind of unit fills in three things: its texts, the x where a text starts and the x just
  // past the last usable pixel, both in the unit's own coordinates. Kinds not handled below leave
  // the list of texts empty and so count as fitting.
  const QFontMetrics metrics = unit.fontMetrics();
  QStringList texts;
  int textLeft = 0, room = 0;
  if (auto* label = qobject_cast<QLabel*>(&unit)) {
    texts << label->text();
    // An unset QLabel indent is negative, so it is raised to 0 before it is added.
    textLeft = label->contentsRect().left() + std::max(label->indent(), 0) + label->margin();
    // QRect::right() is left + width - 1, so one is added to get the edge just past the last
    // pixel.
    room = label->contentsRect().right() + 1;
  } else if (auto* box = qobject_cast<QCheckBox*>(&unit);
             box != nullptr || qobject_cast<QRadioButton*>(&unit)) {
    // Either a check box or a radio button gets here, and `box` is null for the radio button. Both
    // derive from QAbstractButton, which makes the static_cast valid, and the null test picks the
    // matching style element below.
    auto* button = static_cast<QAbstractButton*>(&unit);
    texts << button->text();
    QStyleOptionButton option;
    // The style needs the unit's rectangle, direction and state to say where the text starts after
    // the tick mark or the dot.
    option.initFrom(button);
    option.text = button->text();
    const auto contents =
        box != nullptr ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
    textLeft = button->style()->subElementRect(contents, &option, button).left();
    room = button->width();
  } else if (auto* button = qobject_cast<QPushButton*>(&unit)) {
    texts << button->text();
    // A push button centres its text, so what matters is the whole width between the two frame
    // edges. With a frame of 2, a button 54 wide leaves 50 pixels for its text.
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    textLeft = frame;
    room = button->width() - frame;
  } else if (auto* combo = qobject_cast<QComboBox*>(&unit)) {
    // Every item is measured, not just the current one, since the user can pick any of them and it
    // then appears in the field.
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    textLeft = field.left();
    room = field.right() + 1;
  }
  // The part of the unit that its parent shows.
  if (QWidget* parent = unit.parentWidget(); parent != nullptr && !unit.isWindow()) {
    // A unit may be wider than what its parent shows. The settings window's 选择框1 is 296 wide at x
    // 18 in a window 308 wide, so its room is 308 - 18 = 290 and not 296.
    room = std::min(room, parent->width() - unit.x());
  }
  for (const QString& text : texts) {
    // What the glyphs cover, not their advance: the last glyph's empty side may be cut,
    // and so may the faint edge pixel of an anti-aliased stroke.
    const int overrun = textLeft + metrics.tightBoundingRect(text).right() + 1 - room;
    // With the text starting at 20 and a room of 96, glyphs whose right edge is 75 give 20 + 75 +
    // 1 - 96 = 0 and fit. A right edge of 76 gives 1, which is tolerated, and 77 gives 2, which is
    // reported. The first text that runs over ends the search.
    if (overrun > 1)
      return QStringLiteral("%1: \"%2\" by %3 px").arg(unit.objectName(), text).arg(overrun);
  }
  return QString();
}

// Walks the units at every depth and stops at the first text that is cut off, putting the unit's
// name, the text and the number of pixels into the failure message.
void ExpectTextsFit(QWidget& window) {
  for (QWidget* unit : window.findChildren<QWidget*>()) {
    // Hidden units are skipped, except combo boxes: the main window's operation list starts hidden
    // and appears on a mode switch, so its item texts have to fit as well.
    if (!unit->isVisibleTo(&window) && qobject_cast<QComboBox*>(unit) == nullptr) continue;
    const QString overrun = TextOverrun(*unit);
    QVERIFY2(overrun.isEmpty(), qPrintable(overrun));
  }
}

// The colour of the pixel at `pos` of the window as drawn.
QColor PixelAt(QWidget& window, QPoint pos) { return window.grab().toImage().pixelColor(pos); }

// Joins with line feeds, the form in which toPlainText() returns a list. A last empty entry gives
// the closing line end: {"old 1", "old 2", ""} becomes "old 1\nold 2\n".
QString Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list.join(u'\n');
}

}  // namespace

// Qt Test runs init(), the test function and cleanup() for each data row, so every row gets a
// fresh run directory, fresh recorded answers and an empty clipboard. Tests that need the main
// window call OpenWindow() themselves, after writing whatever the window should find at start-up.
// Checks inside a modal window or a popup sit in callbacks registered before the action that opens
// it. Since a failed check in such a callback returns from the callback alone, many tests also set
// a flag there and verify it afterwards.
class WindowsTest : public QObject {
  Q_OBJECT

 private:
  // The directory has to outlive the window that works in it: cleanup() drops the window before
  // init() replaces the directory.
  std::unique_ptr<TempRunDirectory> run_;
  std::unique_ptr<MainWindow> window_;
  // The main window's dialogs are answered and recorded here. Tests queue folder answers in it and
  // read back the messages and the number of folder questions.
  AnsweringDialogs answers_;

  // Valid only after OpenWindow(); before that the pointer is null.
  MainWindow& Window() { return *window_; }
  // Builds the window on the current run directory, replaces its dialogs and command environment,
  // then shows it and waits until it is active. The replacements come before show(), so no user
  // action can reach the real ones.
  void OpenWindow() {
    window_ = std::make_unique<MainWindow>(run_->path);
    window_->SetDialogs(answers_.Dialogs());
    batch::CommandEnvironment environment;
    // With an empty process list the commands see no running programs, whatever happens to run on
    // the test machine.
    environment.processList = [] { return std::vector<platform::RunningProcess>{}; };
    window_->SetCommandEnvironment(environment);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

 private slots:
  // Runs before each data row too, not just once per test function.
  void init() {
    answers_ = {};
    run_ = std::make_unique<TempRunDirectory>();
    // The clipboard belongs to the whole session, so text left by an earlier row would otherwise
    // still be there for this one.
    QGuiApplication::clipboard()->clear();
  }
  // Qt Test calls this even when the test function returned early on a failed check, so the window
  // never lives on into the next row.
  void cleanup() { window_.reset(); }

  // Each row's name is also the object name by which mainWindowLayout() finds the unit. Geometry
  // is relative to the parent named in the row; a row without a parent name belongs to the main
  // window itself.
  void mainWindowLayout_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontPixels");  // 0: the default GUI font
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    const QColor black(Qt::black), red(255, 0, 0);
    const QString window;
    const QString box1 = QStringLiteral("分组框1"), box2 = QStringLiteral("分组框2");
    // `enabled` and `visible` default to true, so just the rows that differ spell them out: 按钮4
    // and 编辑框1 start disabled, 组合框1 starts hidden.
    auto row = [](const char* name, const QString& parent, QRect geometry, const char* text,
                  int font, QColor colour, bool enabled = true, bool visible = true) {
      QTest::newRow(name) << parent << geometry << QString::fromUtf8(text) << font << colour
                          << enabled << visible;
    };
    row("按钮4", window, {571, 100, 88, 24}, "预读对应修改", 0, black, false);
    row("按钮3", window, {228, 100, 88, 24}, "预读目录文件", 0, black);
    row("状态条1", window, {0, 472, 674, 20}, "", 0, black);
    row("分组框2", window, {1, 50, 672, 46}, "", 0, black);
    row("标签3", window, {336, 102, 224, 16}, "显示Excel文件修改对应的结果情况", 14, black);
    row("标签1", window, {11, 102, 213, 16}, "显示要修改的Excel目录文件列表", 14, black);
    // The negative y pushes the box's top 5 pixels above the client area;
    // mainWindowFrameStackingAndFocus checks where the frame line ends up because of it.
    row("分组框1", window, {1, -5, 672, 56}, "", 0, black);
    row("编辑框2", window, {328, 128, 344, 344}, "", 0, black);
    row("编辑框1", window, {5, 128, 320, 344}, "", 0, black, false);
    // This label lies within the area of 编辑框1 and below it in the stacking order. It ends at y
    // 442, short of the list's bottom at 472.
    row("标签6", window, {7, 130, 298, 312}, "", 0, black);
    row("选择框2", box1, {563, 34, 96, 16}, "移出修改文件", 0, black);
    row("选择框1", box1, {463, 34, 96, 16}, "备份原始文件", 0, black);
    row("单选框3", box1, {563, 12, 94, 16}, "清除添加数据", 0, black);
    row("单选框1", box1, {463, 12, 94, 16}, "查找替换数据", 0, black);
    row("按钮1", box1, {412, 17, 38, 25}, "帮助", 0, black);
    row("标签2", box1, {8, 18, 352, 25}, "请先设置好单元表格要修改位置和操作项：如 A2", 16, red);
    row("编辑框3", box1, {362, 17, 38, 25}, "", 0, black);
    row("组合框1", box2, {239, 15, 86, 24}, "", 14, black, true, false);
    row("按钮2", box2, {602, 14, 54, 24}, "开始", 0, black);
    row("编辑框4", box2, {88, 14, 143, 24}, "", 0, black);
    row("编辑框5", box2, {413, 14, 167, 24}, "", 0, black);
    row("标签5", box2, {335, 14, 69, 24}, "替换的数据", 14, black);
    row("标签4", box2, {10, 14, 69, 24}, "查找的数据", 14, black);
  }

  void mainWindowLayout() {
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, fontPixels);
    QFETCH(QColor, colour);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    OpenWindow();
    // findChild() searches at every depth, so it also reaches the units inside the group boxes.
    // The parent is compared separately right after.
    QWidget* unit = Window().findChild<QWidget*>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(unit != nullptr);
    QCOMPARE(unit->parentWidget()->objectName(),
             parent.isEmpty() ? QStringLiteral("MainWindow") : parent);
    QCOMPARE(unit->geometry(), geometry);
    // A unit in the first group box lies 1 right of and 5 above its table position in the
    // client area, one in the second 1 right and 50 below.
    const QPoint shift = parent.isEmpty()       ? QPoint()
                         : parent == u"分组框1" ? QPoint(1, -5)
                                                : QPoint(1, 50);
    // 按钮1 at (412, 17) in the first box has to appear at (413, 12) in the window, and 按钮2 at (602,
    // 14) in the second box at (603, 64).
    QCOMPARE(unit->mapTo(&Window(), QPoint(0, 0)), geometry.topLeft() + shift);
    QString shown;
    // At most one of these casts succeeds for a unit. Group boxes and the status bar match none of
    // them, so `shown` stays empty as in their rows.
    if (auto* label = qobject_cast<QLabel*>(unit)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(unit)) shown = button->text();
    if (auto* line = qobject_cast<QLineEdit*>(unit)) shown = line->text();
    if (auto* list = qobject_cast<QPlainTextEdit*>(unit)) shown = list->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(unit)) shown = combo->currentText();
    QCOMPARE(shown, text);
    QCOMPARE(unit->font().pixelSize(), fontPixels == 0 ? 12 : fontPixels);
    // families() returns the font that was asked for, not the one the system substituted, so this
    // holds on machines where the font is not installed.
    QCOMPARE(unit->font().families().value(0), QStringLiteral("宋体"));
    // The Active group is named because a disabled unit's palette would otherwise answer with its
    // greyed colours, and two rows describe disabled units.
    QCOMPARE(unit->palette().color(QPalette::Active, QPalette::WindowText), colour);
    QCOMPARE(unit->isEnabled(), enabled);
    QCOMPARE(unit->isVisibleTo(&Window()), visible);
  }

  void mainWindowFrameStackingAndFocus() {
    OpenWindow();
    MainWindow& w = Window();
    QCOMPARE(w.windowTitle(), QStringLiteral("Tessaly"));
    QCOMPARE(w.size(), QSize(674, 492));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(w.按钮2->isDefault());
    QVERIFY(w.组合框1->count() == 5 && w.组合框1->itemText(4) == u"后面添加");
    QVERIFY(!w.组合框1->isEditable());

    // The first unit of the table lies on top among its siblings.
    const QObjectList& stack = w.children();
    const char* topDown[] = {"按钮4", "按钮3",   "状态条1", "分组框2", "标签3",
                             "标签1", "分组框1", "编辑框2", "编辑框1", "标签6"};
    // Comparing neighbours is enough: nine pairs in order fix the order of the ten units.
    for (size_t i = 1; i < std::size(topDown); ++i) {
      QVERIFY2(stack.indexOf(FindUnit<QWidget>(w, topDown[i - 1])) >
                   stack.indexOf(FindUnit<QWidget>(w, topDown[i])),
               topDown[i]);
    }

    // The first tab stop has the focus when the window opens.
    QCOMPARE(QApplication::focusWidget(), w.编辑框3);
    // Taken before any key is pressed, so the picture shows the window in its start state.
    SaveScreenshot(w, QStringLiteral("main-window-start"));
    // Only the position box and the two operand boxes take the focus with Tab.
    w.编辑框3->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w.编辑框3);
    // The third Tab has to come back to the position box, which shows that no fourth unit is in
    // the cycle.
    for (QWidget* next : {static_cast<QWidget*>(w.编辑框4), static_cast<QWidget*>(w.编辑框5),
                          static_cast<QWidget*>(w.编辑框3)}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // Enter in a box presses the default button: the start command checks the boxes.
    QTest::keyClick(w.编辑框3, Qt::Key_Return);
    // Both operand boxes are still empty, so the start command stops at this message. The folder
    // count checked below shows that it asked for no folder.
    QCOMPARE(answers_.messages.size(), size_t(1));
    QCOMPARE(answers_.messages[0].text, std::string("查找替换数据未填写完整！"));
    // A button with the focus takes Enter itself (here the pre-read, whose dialog the
    // test cancels); with the focus gone, Enter goes to the default button again.
    w.按钮3->setFocus();
    QTRY_VERIFY(w.按钮3->hasFocus());
    QTest::keyClick(w.按钮3, Qt::Key_Return);
    // The count is 1 in total: the pre-read asked once, and the earlier Enter in the position box
    // did not ask.
    QCOMPARE(answers_.folderQuestions, 1);
    // Still one message: Enter on the focused button did not also press the default button.
    QCOMPARE(answers_.messages.size(), size_t(1));
    w.编辑框4->setFocus();
    QTRY_VERIFY(w.编辑框4->hasFocus());
    QTest::keyClick(w.编辑框4, Qt::Key_Return);
    QCOMPARE(answers_.messages.size(), size_t(2));
    QVERIFY(w.按钮2->isDefault());

    // Each left edge is the sum of the widths before it. The last panel ends at 700, 26 pixels
    // beyond the window's width of 674.
    const int lefts[] = {0, 200, 350, 500, 650}, widths[] = {200, 150, 150, 150, 50};
    for (int i = 0; i < 5; ++i) {
      auto* panel = w.状态条1->findChild<QLabel*>(QStringLiteral("面板%1").arg(i + 1));
      QVERIFY(panel != nullptr);
      QCOMPARE(panel->geometry(), QRect(lefts[i], 0, widths[i], 20));
    }
    QCOMPARE(w.状态条1->findChild<QLabel*>(QStringLiteral("面板1"))->text(),
             QStringLiteral("Tessaly"));
    QVERIFY(w.状态条1->findChild<QLabel*>(QStringLiteral("面板5"))->text().isEmpty());
    QVERIFY(!w.状态条1->isSizeGripEnabled());
    QVERIFY(!w.windowIcon().pixmap(32).isNull());

    // The group boxes' etched frames: their top edges lie half a line below the boxes'
    // tops, so the first row's frame starts at the top of the client area (分组框1 at y -5,
    // 分组框2 at y 50).
    for (int top : {0, 55}) {
      QCOMPARE(PixelAt(w, {300, top}), kFrameShadow);
      QCOMPARE(PixelAt(w, {300, top + 1}), QColor(Qt::white));
      // x 1 is the left edge of both group boxes, so this probe meets the side of the frame, below
      // the corner.
      QCOMPARE(PixelAt(w, {1, top + 10}), kFrameShadow);
    }
    ExpectTextsFit(w);
  }

  void startUpReadsTheSettingsFile_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no settings file
    QTest::addColumn<QString>("filePattern");
    QTest::addColumn<QString>("fixedFolder");
    // The file is read at start-up, and with no file the pattern is "*.xls" and no folder is
    // fixed.
    QTest::newRow("no file") << QByteArray() << "*.xls"
                             << "";
    QTest::newRow("07 is 1") << QByteArray("[文本]\n07=1\n") << "*.xlsx"
                             << "";
    // The value 1 switches to "*.xlsx"; another word such as "yes" leaves the default.
    QTest::newRow("07 is yes") << QByteArray("[文本]\n07=yes\n") << "*.xls"
                               << "";
    // A fixed folder takes two keys: 保存 set to 1 and a path under 文件目录. The next two rows drop one
    // condition each, and no folder is fixed.
    QTest::newRow("fixed folder on")
        << QByteArray("[文本]\n保存=1\n文件目录=/数据/一月\n") << "*.xls"
        << "/数据/一月";
    QTest::newRow("fixed folder on, none stored") << QByteArray("[文本]\n保存=1\n") << "*.xls"
                                                  << "";
    QTest::newRow("fixed folder off") << QByteArray("[文本]\n保存=0\n文件目录=/数据\n") << "*.xls"
                                      << "";
  }

  void startUpReadsTheSettingsFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, filePattern);
    QFETCH(QString, fixedFolder);
    // Written before OpenWindow(), since the window takes its settings as it starts.
    if (!file.isEmpty()) WriteFile(run_->SettingsFile(), file);
    OpenWindow();
    MainWindow& w = Window();
    QCOMPARE(QString::fromStdString(w.Settings().filePattern), filePattern);
    QCOMPARE(QString::fromStdString(w.Settings().fixedFolder), fixedFolder);
    // The rest of the start state does not depend on the file.
    QVERIFY(w.单选框1->isChecked() && !w.单选框3->isChecked());
    QVERIFY(!w.组合框1->isVisible());
    QVERIFY(w.编辑框4->isEnabled() && w.编辑框5->isEnabled());
    QVERIFY(!w.选择框1->isChecked() && !w.选择框2->isChecked());
    QVERIFY(!w.BackupOption() && !w.MoveOutOption());
    QCOMPARE(w.CurrentClearAddOp(), batch::ClearAddOp::None);
    QVERIFY(!w.按钮4->isEnabled());
    QVERIFY(w.编辑框1->toPlainText().isEmpty() && w.编辑框2->toPlainText().isEmpty());
  }

  void modeSwitchingKeepsTheLastOperation() {
    OpenWindow();
    MainWindow& w = Window();
    QTest::mouseClick(w.单选框3, Qt::LeftButton);
    QVERIFY(w.组合框1->isVisible());
    // Switching the mode chooses no operation by itself: the list has no current item, and both
    // boxes stay disabled until one is picked.
    QCOMPARE(w.组合框1->currentIndex(), -1);
    QVERIFY(!w.编辑框4->isEnabled() && !w.编辑框5->isEnabled());
    QCOMPARE(w.标签4->text(), QStringLiteral("清除的数据"));
    QCOMPARE(w.标签5->text(), QStringLiteral("添加的数据"));
    // The dropped list shows all five items at once, in the list's font.
    w.组合框1->showPopup();
    QAbstractItemView* view = w.组合框1->view();
    QTRY_VERIFY(view->isVisible());
    QVERIFY(!view->verticalScrollBar()->isVisible());
    // The bottom of the fifth item has to lie inside the viewport; together with the hidden scroll
    // bar this shows that no item needs scrolling.
    QVERIFY(view->visualRect(view->model()->index(4, 0)).bottom() < view->viewport()->height());
    QCOMPARE(view->font().pixelSize(), 14);
    w.组合框1->hidePopup();
    QTRY_VERIFY(!view->isVisible());
    // Opening the list and closing it without a pick leaves the operation unset.
    QCOMPARE(w.CurrentClearAddOp(), batch::ClearAddOp::None);

    ChooseItem(*w.组合框1, QStringLiteral("包含清除"));
    QCOMPARE(w.CurrentClearAddOp(), batch::ClearAddOp::RemoveText);
    QTest::keyClicks(w.编辑框4, "abc");
    QCOMPARE(w.编辑框4->text(), QStringLiteral("abc"));

    QTest::mouseClick(w.单选框1, Qt::LeftButton);
    // Going back to find-and-replace empties both boxes, enables them and restores the two
    // captions, so text typed for a clear operation does not turn into search text.
    QVERIFY(w.编辑框4->text().isEmpty() && w.编辑框5->text().isEmpty());
    QVERIFY(w.编辑框4->isEnabled() && w.编辑框5->isEnabled());
    QCOMPARE(w.标签4->text(), QStringLiteral("查找的数据"));
    QCOMPARE(w.标签5->text(), QStringLiteral("替换的数据"));
    QVERIFY(!w.组合框1->isVisible());

    QTest::mouseClick(w.单选框3, Qt::LeftButton);
    QVERIFY(w.组合框1->isVisible());
    QCOMPARE(w.组合框1->currentIndex(), -1);
    QVERIFY(w.编辑框4->text().isEmpty() && !w.编辑框4->isEnabled());
    QVERIFY(w.编辑框5->text().isEmpty() && !w.编辑框5->isEnabled());
    // The chosen operation is kept apart from the list's current item. After returning to this
    // mode the list shows nothing and both boxes are disabled, yet RemoveText from the earlier
    // pick is still the current operation. Code that reads the operation must not take it from the
    // list's index.
    QCOMPARE(w.CurrentClearAddOp(), batch::ClearAddOp::RemoveText);

    // Clicking the chosen find-and-replace box again empties the boxes again.
    QTest::mouseClick(w.单选框1, Qt::LeftButton);
    QTest::keyClicks(w.编辑框4, "x");
    QTest::keyClicks(w.编辑框5, "y");
    // A radio box that is already checked sends clicked again but not toggled, so the emptying has
    // to follow the click.
    QTest::mouseClick(w.单选框1, Qt::LeftButton);
    QVERIFY(w.单选框1->isChecked());
    QVERIFY(w.编辑框4->text().isEmpty() && w.编辑框5->text().isEmpty());
  }

  // `op` is the numeric value of batch::ClearAddOp, which is one more than the item's place in the
  // list: 后面添加 is item 4 and operation 5. The two flags say which operand boxes the operation
  // uses.
  void operationRows_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("firstUsed");
    QTest::addColumn<bool>("secondUsed");
    QTest::newRow("全部清除") << "全部清除" << 1 << false << false;
    QTest::newRow("包含清除") << "包含清除" << 2 << true << false;
    QTest::newRow("清除添加") << "清除添加" << 3 << false << true;
    QTest::newRow("前面添加") << "前面添加" << 4 << false << true;
    QTest::newRow("后面添加") << "后面添加" << 5 << false << true;
  }

  void operationRows() {
    QFETCH(QString, item);
    QFETCH(int, op);
    QFETCH(bool, firstUsed);
    QFETCH(bool, secondUsed);
    OpenWindow();
    MainWindow& w = Window();
    QTest::mouseClick(w.单选框3, Qt::LeftButton);
    ChooseItem(*w.组合框1, item);
    const QString unused = QStringLiteral("本框不用填写数据");
    QCOMPARE(static_cast<int>(w.CurrentClearAddOp()), op);
    // A box that the operation does not use is disabled and holds a note saying that it needs no
    // data; the used box is enabled and empty.
    QCOMPARE(w.编辑框4->text(), firstUsed ? QString() : unused);
    QCOMPARE(w.编辑框5->text(), secondUsed ? QString() : unused);
    QCOMPARE(w.编辑框4->isEnabled(), firstUsed);
    QCOMPARE(w.编辑框5->isEnabled(), secondUsed);
    QCOMPARE(w.标签4->text(), QStringLiteral("清除的数据"));
    // Picking the same item again applies its row again: the box in use is emptied.
    QLineEdit* used = firstUsed ? w.编辑框4 : secondUsed ? w.编辑框5 : nullptr;
    if (used == nullptr) return;
    QTest::keyClicks(used, "typed");
    // Picking the item that is already current makes QComboBox send activated but not
    // currentIndexChanged, so the row is applied again only if the handler follows the user's
    // pick.
    ChooseItem(*w.组合框1, item);
    QVERIFY(used->text().isEmpty());
  }

  void stateSetFromCodeRaisesNothing() {
    OpenWindow();
    MainWindow& w = Window();
    QTest::keyClicks(w.编辑框4, "find");
    // setChecked() and setCurrentIndex() send the change signals but not clicked or activated. The
    // checks below therefore show that the window reacts to user actions alone: the text stays,
    // the list stays hidden, and neither the flag nor the operation moves.
    w.单选框3->setChecked(true);
    w.选择框1->setChecked(true);
    w.组合框1->setCurrentIndex(2);
    QCOMPARE(w.编辑框4->text(), QStringLiteral("find"));
    QVERIFY(!w.组合框1->isVisible());
    QVERIFY(!w.BackupOption());
    QCOMPARE(w.CurrentClearAddOp(), batch::ClearAddOp::None);
  }

  void optionFlagsFollowClicks() {
    OpenWindow();
    MainWindow& w = Window();
    QTest::mouseClick(w.选择框1, Qt::LeftButton);
    QVERIFY(w.BackupOption());
    QTest::mouseClick(w.选择框1, Qt::LeftButton);
    QVERIFY(!w.BackupOption());
    QTest::mouseClick(w.选择框2, Qt::LeftButton);
    // The two options are independent: turning on the second leaves the first off.
    QVERIFY(w.MoveOutOption() && !w.BackupOption());
  }

  void positionBoxUpperCasesWhereTheUserTypes() {
    OpenWindow();
    MainWindow& w = Window();
    QTest::keyClicks(w.编辑框3, "a2");
    QCOMPARE(w.编辑框3->text(), QStringLiteral("A2"));
    // The cursor goes between "A" and "2", so the typed "b" has to be raised to upper case in the
    // middle of the text.
    w.编辑框3->setCursorPosition(1);
    QTest::keyClicks(w.编辑框3, "b");
    QCOMPARE(w.编辑框3->text(), QStringLiteral("AB2"));
    // Replacing the whole text with setText() would put the cursor at the end, position 3. It has
    // to stay right after the typed letter so that the user can go on typing there.
    QCOMPARE(w.编辑框3->cursorPosition(), 2);
  }

  // Esc closes the window whichever unit has the focus.
  void escapeClosesTheMainWindow_data() {
    QTest::addColumn<QString>("focused");
    QTest::newRow("window") << "";
    QTest::newRow("position box") << "编辑框3";
    QTest::newRow("result list") << "编辑框2";
    QTest::newRow("button") << "按钮3";
    QTest::newRow("radio box") << "单选框1";
  }

  void escapeClosesTheMainWindow() {
    QFETCH(QString, focused);
    OpenWindow();
    QWidget* unit =
        focused.isEmpty() ? &Window() : FindUnit<QWidget>(Window(), qPrintable(focused));
    unit->setFocus();
    // The row for the window itself skips the focus check; the others wait until the unit really
    // has it.
    QTRY_VERIFY(focused.isEmpty() || unit->hasFocus());
    QTest::keyClick(unit, Qt::Key_Escape);
    // Closing just hides the window: window_ still owns the object, and the next check reads it.
    QVERIFY(!Window().isVisible());
    // A primary window that quits the program when it closes.
    QVERIFY(Window().parentWidget() == nullptr && Window().testAttribute(Qt::WA_QuitOnClose));
  }

  // `item` is the menu entry counted from 1. "kept" in the clipboard column means that the entry
  // must not touch the clipboard, and `results` in the result column that it must leave the other
  // list alone.
  void fileListMenu_data() {
    QTest::addColumn<int>("item");  // 0: dismissed
    QTest::addColumn<QString>("fileListBefore");
    QTest::addColumn<QString>("fileList");
    QTest::addColumn<QString>("resultList");
    QTest::addColumn<QString>("clipboard");
    const QString files = Lines({"/数据/一月.xls", "/数据/二月.xls", ""});
    const QString results = Lines({"old 1", "old 2", ""});
    // Copying to the opposite list replaces its content instead of adding to it, and puts the same
    // text on the clipboard.
    QTest::newRow("复制到对面窗") << 1 << files << files << files << files;
    QTest::newRow("复制到剪辑板") << 2 << files << files << results << files;
    QTest::newRow("清空数据内容") << 3 << files << "" << results << "kept";
    QTest::newRow("dismissed") << 0 << files << files << results << "kept";
    // With an empty file list the copy still happens: the result list and the clipboard both end
    // up empty.
    QTest::newRow("复制到对面窗, empty list") << 1 << ""
                                              << ""
                                              << ""
                                              << "";
  }

  void fileListMenu() {
    QFETCH(int, item);
    QFETCH(QString, fileListBefore);
    QFETCH(QString, fileList);
    QFETCH(QString, resultList);
    QFETCH(QString, clipboard);
    OpenWindow();
    MainWindow& w = Window();
    AppendToList(*w.编辑框1,
                 QString(fileListBefore).replace(u'\n', QStringLiteral("\r\n")).toStdString());
    AppendToList(*w.编辑框2, "old 1\r\nold 2\r\n");
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QStringList texts;
    // Set before the right press, because a menu can run its own event loop until it closes, and
    // then this callback is the one place from which it can be worked.
    WhenPopupShown([&](QWidget* popup) {
      QVERIFY(popup != nullptr);
      // The texts are collected here and compared after the menu has closed, where a failure ends
      // the test function and not just the callback.
      for (QAction* action : popup->actions()) texts << action->text();
      if (item == 0) {
        QTest::keyClick(popup, Qt::Key_Escape);
      } else {
        // No entry is highlighted when the menu opens, so the first Down reaches entry 1, and
        // entry 3 takes three presses.
        for (int i = 0; i < item; ++i) QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
      }
    });
    // The point lies inside the file list, which covers x 5 to 325 and y 128 to 472.
    RightPressAt(w, {100, 200});
    QCOMPARE(texts, QStringList({QStringLiteral("复制到对面窗"), QStringLiteral("复制到剪辑板"),
                                 QStringLiteral("清空数据内容")}));
    QCOMPARE(w.编辑框1->toPlainText(), fileList);
    QCOMPARE(w.编辑框2->toPlainText(), resultList);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // After the copy both lists have to stand at their first line, so that the same lines face
    // each other.
    if (item == 1) {
      QCOMPARE(w.编辑框1->verticalScrollBar()->value(), 0);
      QCOMPARE(w.编辑框2->verticalScrollBar()->value(), 0);
    }
  }

  // The result list takes no typing, pasting or cutting; its lines can still be selected
  // with the mouse or the keyboard and copied.
  void resultListIsReadOnly() {
    OpenWindow();
    MainWindow& w = Window();
    AppendToList(*w.编辑框2, "【发现替换】\r\n【未符合不替换】\r\n");
    // The text is read back once and used as the reference, which keeps the comparisons free of
    // line-end differences.
    const QString lines = w.编辑框2->toPlainText();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    w.编辑框2->setFocus();
    QTRY_VERIFY(w.编辑框2->hasFocus());
    QTest::keyClicks(w.编辑框2, "typed");
    for (int key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete})
      QTest::keyClick(w.编辑框2, Qt::Key(key));
    // The clipboard holds "pasted", so a paste that got through would show up in the list.
    QTest::keyClick(w.编辑框2, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.编辑框2, Qt::Key_A, Qt::ControlModifier);
    // Everything is selected at this point, so a cut that got through would empty the list and
    // also overwrite the clipboard; the two checks below cover both effects.
    QTest::keyClick(w.编辑框2, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(w.编辑框2->toPlainText(), lines);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));

    // The selection made by Ctrl+A is still in place, so this copies the whole list.
    QTest::keyClick(w.编辑框2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    // The keyboard moves the cursor and selects: the first line alone.
    QTest::keyClick(w.编辑框2, Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home has dropped the selection and put the cursor at the start; Shift+End then selects
    // up to the end of that line, without its line end.
    QTest::keyClick(w.编辑框2, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(w.编辑框2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("【发现替换】"));
    // The commands still fill it.
    AppendToList(*w.编辑框2, "【无法打开】\r\n");
    QVERIFY(w.编辑框2->toPlainText().endsWith(QStringLiteral("【无法打开】\n")));
  }

  void noMenuOverTheFileListsScrollBars() {
    OpenWindow();
    MainWindow& w = Window();
    QScrollBar* bar = w.编辑框1->verticalScrollBar();
    // The second point, y 466, is above the list's bottom at 472 and below the end of 标签6 at 442.
    for (QPoint pos :
         {bar->mapTo(&w, bar->rect().center()), QPoint(100, 466) /* the horizontal bar */,
          QPoint(500, 300) /* the result list */}) {
      // Starts as true so that the check fails if the callback never runs. The callback is also
      // called with null when no popup comes up, which is the expected result over the scroll
      // bars.
      bool opened = true;
      WhenPopupShown([&](QWidget* popup) {
        // The result list keeps the edit box's own menu.
        opened = popup != nullptr && popup->objectName() == u"FileListMenu";
        // A popup left open would take the next point's mouse events.
        if (popup) popup->close();
      });
      RightPressAt(w, pos);
      QCoreApplication::processEvents();
      QVERIFY2(!opened, qPrintable(QStringLiteral("%1,%2").arg(pos.x()).arg(pos.y())));
    }
  }

  void listsScrollInStep_data() {
    QTest::addColumn<bool>("resultListFocused");
    QTest::newRow("result list has the focus") << true;
    QTest::newRow("neither list has the focus") << false;
  }

  void listsScrollInStep() {
    QFETCH(bool, resultListFocused);
    OpenWindow();
    MainWindow& w = Window();
    std::string lines;
    // 200 lines are far more than a list 344 pixels high can show, so both scroll bars have a
    // range to move in.
    for (int i = 1; i <= 200; ++i) lines += "line " + std::to_string(i) + "\r\n";
    AppendToList(*w.编辑框1, lines);
    AppendToList(*w.编辑框2, lines);
    QScrollBar* files = w.编辑框1->verticalScrollBar();
    QScrollBar* results = w.编辑框2->verticalScrollBar();
    // Appending shows the end of the list: the caret after the last line is in view.
    QVERIFY(results->value() > 100);
    // characterCount() includes the document's closing paragraph mark, so the last possible cursor
    // position is one less.
    QCOMPARE(w.编辑框2->textCursor().position(), w.编辑框2->document()->characterCount() - 1);
    QVERIFY(w.编辑框2->viewport()->rect().contains(w.编辑框2->cursorRect()));
    // Both lists start from 0, so any later difference or match comes from the wheel and the drag.
    files->setValue(0);
    results->setValue(0);
    (resultListFocused ? static_cast<QWidget*>(w.编辑框2) : w.编辑框3)->setFocus();
    QTRY_VERIFY(resultListFocused ? w.编辑框2->hasFocus() : w.编辑框3->hasFocus());

    const QPoint centre = w.编辑框2->viewport()->rect().center();
    // An angle of -120 is one wheel notch downwards. The event goes straight to the result list's
    // viewport, so it scrolls in both rows whichever unit has the focus.
    QWheelEvent wheel(centre, w.编辑框2->viewport()->mapToGlobal(centre), {}, {0, -120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.编辑框2->viewport(), &wheel);
    QVERIFY(results->value() > 0);
    // The file list follows only while the result list has the focus; otherwise it stays at 0.
    QCOMPARE(files->value(), resultListFocused ? results->value() : 0);
    if (!resultListFocused) return;

    // A press on the result list's scroll bar gives it the focus; dragging the thumb
    // puts the file list at the same first line.
    w.编辑框3->setFocus();
    QTRY_VERIFY(w.编辑框3->hasFocus());
    QStyleOptionSlider option;
    // QScrollBar::initStyleOption() is protected, so the option is filled by hand. The style works
    // out the thumb's place from the range, the value and the page step, and the drag would miss
    // the thumb without them.
    option.initFrom(results);
    option.orientation = Qt::Vertical;
    option.minimum = results->minimum();
    option.maximum = results->maximum();
    option.sliderPosition = option.sliderValue = results->value();
    option.pageStep = results->pageStep();
    const QRect thumb = results->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarSlider, results);
    QTest::mousePress(results, Qt::LeftButton, {}, thumb.center());
    QVERIFY(w.编辑框2->hasFocus());
    QTest::mouseMove(results, thumb.center() + QPoint(0, 120));
    QTest::mouseRelease(results, Qt::LeftButton, {}, thumb.center() + QPoint(0, 120));
    // By default a wheel notch scrolls three lines, so a value above 3 shows that the drag itself
    // moved the list.
    QVERIFY(results->value() > 3);
    QCOMPARE(files->value(), results->value());
  }

  void settingsWindowLayout() {
    // Declared before the window, as are the dialogs, so both are still there when the window is
    // destroyed.
    SettingsInForce inForce{"*.xls", ""};
    const WindowDialogs dialogs = answers_.Dialogs();
    SettingsWindow window(run_->path, inForce, dialogs, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("其它设置"));
    QCOMPARE(window.size(), QSize(308, 116));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(
        !(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const struct {
      const char* name;
      QRect geometry;
      const char* text;
      int fontPixels;
      QColor colour;
    } units[] = {
        {"选择框1",
         {18, 16, 296, 16},
         "修改07文件（03版要加装上07兼容包后才可以选）",
         12,
         Qt::black},
        {"选择框2", {18, 48, 168, 16}, "固定本次操作的文件目录", 12, Qt::black},
        {"按钮1", {206, 39, 60, 28}, "指定路径", 12, Qt::black},
        {"编辑框1", {18, 80, 264, 24}, "", 14, kDarkRed},
    };
    for (const auto& unit : units) {
      QWidget* widget = FindUnit<QWidget>(window, unit.name);
      QVERIFY2(widget != nullptr, unit.name);
      QCOMPARE(widget->geometry(), unit.geometry);
      // Each unit in the table is either a button or a line edit, so exactly one of these two
      // casts gives a pointer; `line` also selects the palette role for the colour.
      auto* button = qobject_cast<QAbstractButton*>(widget);
      auto* line = qobject_cast<QLineEdit*>(widget);
      QCOMPARE(button ? button->text() : line->text(), QString::fromUtf8(unit.text));
      QCOMPARE(widget->font().pixelSize(), unit.fontPixels);
      QCOMPARE(widget->font().families().value(0), QStringLiteral("宋体"));
      // A line edit draws its content in the Text role, while captions use WindowText.
      QCOMPARE(widget->palette().color(line ? QPalette::Text : QPalette::WindowText), unit.colour);
      QCOMPARE(widget->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    QCOMPARE(window.编辑框1->palette().color(QPalette::Base), QColor(Qt::white));
    // All four units are tab stops, in the order of the table; the first has the focus.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window.选择框1);
    window.选择框1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window.选择框1);
    // The fourth Tab has to return to the first check box, which closes the cycle.
    for (QWidget* next : std::initializer_list<QWidget*>{window.选择框2, window.按钮1,
                                                         window.编辑框1, window.选择框1}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // The window has no default button: Enter presses the browse button only while it has
    // the focus.
    QTest::keyClick(window.选择框1, Qt::Key_Return);
    QCOMPARE(answers_.folderQuestions, 0);
    window.按钮1->setFocus();
    QTRY_VERIFY(window.按钮1->hasFocus());
    QTest::keyClick(window.按钮1, Qt::Key_Return);
    QCOMPARE(answers_.folderQuestions, 1);
    ExpectTextsFit(window);
  }

  void settingsWindowOpensWithAltF1AndWritesTheFile() {
    OpenWindow();
    MainWindow& w = Window();
    bool done = false;
    // The callback runs while the settings window is open and has to close it at the end.
    WhenModalShown([&](QWidget* modal) {
      auto* settings = qobject_cast<SettingsWindow*>(modal);
      QVERIFY(settings != nullptr);
      done = true;
      QCOMPARE(settings->windowTitle(), QStringLiteral("其它设置"));
      QCOMPARE(settings->size(), QSize(308, 116));
      QVERIFY(!settings->选择框1->isChecked() && !settings->选择框2->isChecked());
      QVERIFY(settings->编辑框1->text().isEmpty());
      QCOMPARE(settings->选择框1->geometry(), QRect(18, 16, 296, 16));
      QCOMPARE(settings->按钮1->geometry(), QRect(206, 39, 60, 28));
      QCOMPARE(settings->编辑框1->palette().color(QPalette::Text), QColor(128, 0, 0));
      SaveScreenshot(*settings, QStringLiteral("settings-window"));

      QTest::mouseClick(settings->选择框1, Qt::LeftButton);
      // The file and the settings in force change with each click, not when the window closes.
      QCOMPARE(settings::ReadSetting(run_->path, "07"), std::string("1"));
      QCOMPARE(w.Settings().filePattern, std::string("*.xlsx"));
      QTest::mouseClick(settings->选择框1, Qt::LeftButton);
      // Unticking stores "0" instead of removing the key.
      QCOMPARE(settings::ReadSetting(run_->path, "07"), std::string("0"));
      QCOMPARE(w.Settings().filePattern, std::string("*.xls"));
      // The third click leaves the option on, so that the second opening below has a tick to read
      // back from the file.
      QTest::mouseClick(settings->选择框1, Qt::LeftButton);
      // Ticking the fixed folder while none is stored: runs still ask.
      QTest::mouseClick(settings->选择框2, Qt::LeftButton);
      // The switch is stored even though there is no folder to go with it; the folder in force
      // stays empty.
      QCOMPARE(settings::ReadSetting(run_->path, "保存"), std::string("1"));
      QVERIFY(w.Settings().fixedFolder.empty() && settings->编辑框1->text().isEmpty());
      // A second Alt+F1 leaves one settings window.
      QTest::keyClick(settings, Qt::Key_F1, Qt::AltModifier);
      QCoreApplication::processEvents();
      QCOMPARE(w.findChildren<SettingsWindow*>().size(), 1);
      QTest::keyClick(settings, Qt::Key_Escape);
    });
    QTest::keyClick(&w, Qt::Key_F1, Qt::AltModifier);
    // `done` shows that the callback got hold of the right window, and the null pointer that the
    // main window has let go of it.
    QTRY_VERIFY(done && w.OpenSettingsWindow() == nullptr);
    QVERIFY(QFile::exists(QString::fromStdString(run_->SettingsFile())));
    // The tick marks come from the file at the next opening.
    bool ticked = false;
    WhenModalShown([&](QWidget* modal) {
      auto* settings = qobject_cast<SettingsWindow*>(modal);
      QVERIFY(settings != nullptr);
      // Both marks have to come back: 07 and 保存 were each left at 1 by the first opening.
      ticked = settings->选择框1->isChecked() && settings->选择框2->isChecked();
      settings->close();
    });
    w.RequestSettingsWindow();
    QTRY_VERIFY(ticked);
  }

  // Each row: what the settings file holds, then the clicks, then what must follow.
  void settingsFolderSequences_data() {
    // The expected columns describe four separate things: the folder in force, the text in the
    // box, the stored path and the stored switch. The rows show where they part.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("steps");  // "browse:<answer>", "tick2", "untick2"
    QTest::addColumn<QString>("fixedFolder");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("storedFolder");
    QTest::addColumn<QString>("fixedOn");
    // Browsing stores the path with the tick off, and the tick then puts that path in force.
    QTest::newRow("browse then tick")
        << QByteArray() << QStringList{"browse:/数据", "tick2"} << "/数据"
        << "/数据"
        << "/数据"
        << "1";
    // Browsing while the tick is on updates the box and the file, but the folder in force stays
    // the one that was read at the tick: "/旧" in force, "/新" stored.
    QTest::newRow("tick then browse")
        << QByteArray("[文本]\n文件目录=/旧\n") << QStringList{"tick2", "browse:/新"} << "/旧"
        << "/新"
        << "/新"
        << "1";
    // An answer with no folder changes nothing, and the switch reads back empty because it was
    // never written.
    QTest::newRow("browse cancelled")
        << QByteArray("[文本]\n文件目录=/旧\n") << QStringList{"browse:"} << ""
        << ""
        << "/旧"
        << "";
    // Unticking clears the box and the folder in force and stores 0, but leaves the path in the
    // file, so the next row can bring it back.
    QTest::newRow("untick keeps the folder")
        << QByteArray("[文本]\n保存=1\n文件目录=/旧\n") << QStringList{"untick2"} << ""
        << ""
        << "/旧"
        << "0";
    QTest::newRow("untick, tick brings it back")
        << QByteArray("[文本]\n保存=1\n文件目录=/旧\n") << QStringList{"untick2", "tick2"} << "/旧"
        << "/旧"
        << "/旧"
        << "1";
  }

  void settingsFolderSequences() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, steps);
    QFETCH(QString, fixedFolder);
    QFETCH(QString, box);
    QFETCH(QString, storedFolder);
    QFETCH(QString, fixedOn);
    if (!file.isEmpty()) WriteFile(run_->SettingsFile(), file);
    OpenWindow();
    MainWindow& w = Window();
    bool done = false;
    WhenModalShown([&](QWidget* modal) {
      auto* settings = qobject_cast<SettingsWindow*>(modal);
      QVERIFY(settings != nullptr);
      for (const QString& step : steps) {
        if (step.startsWith(u"browse:")) {
          // "browse:" has seven characters, so "browse:/数据" gives "/数据". The answer is queued
          // before the click because the click is what asks for it.
          answers_.folders.push_back(step.mid(7).toStdString());
          QTest::mouseClick(settings->按钮1, Qt::LeftButton);
        } else {
          // The box must be ticked before "untick2" and unticked before "tick2". A row whose steps
          // do not agree with its settings file fails here instead of testing the opposite.
          QCOMPARE(settings->选择框2->isChecked(), step == u"untick2");
          QTest::mouseClick(settings->选择框2, Qt::LeftButton);
        }
      }
      QCOMPARE(settings->编辑框1->text(), box);
      settings->close();
      // Set last, so a failed check above leaves it false and the wait after the callback fails
      // too.
      done = true;
    });
    w.RequestSettingsWindow();
    QTRY_VERIFY(done);
    QCOMPARE(QString::fromStdString(w.Settings().fixedFolder), fixedFolder);
    QCOMPARE(QString::fromStdString(settings::ReadSetting(run_->path, "文件目录")), storedFolder);
    QCOMPARE(QString::fromStdString(settings::ReadSetting(run_->path, "保存")), fixedOn);
  }

  void helpWindowShowsTheTextAndForgetsEdits() {
    OpenWindow();
    MainWindow& w = Window();
    QString firstText, secondText;
    auto openHelp = [&](QString* text, bool edit) {
      // `text` and `edit` are copied, so the callback does not depend on the parameters of
      // openHelp still existing when it runs.
      WhenModalShown([&, text, edit](QWidget* modal) {
        auto* help = qobject_cast<HelpWindow*>(modal);
        QVERIFY(help != nullptr);
        QVERIFY(!w.isEnabled() || QApplication::activeModalWidget() == help);
        *text = help->编辑框1->toPlainText();
        // The layout is checked and the text changed on the first opening only; the second just
        // reads the text.
        if (edit) {
          QCOMPARE(help->windowTitle(), QStringLiteral("帮助"));
          QCOMPARE(help->size(), QSize(559, 345));
          QCOMPARE(help->分组框1->geometry(), QRect(8, 8, 544, 336));
          QCOMPARE(help->编辑框1->geometry(), QRect(17, 20, 504, 280));
          QCOMPARE(help->标签1->geometry(), QRect(152, 310, 243, 16));
          QCOMPARE(help->标签1->palette().color(QPalette::WindowText), QColor(255, 128, 0));
          QCOMPARE(help->分组框1->palette().color(QPalette::WindowText), QColor(128, 0, 0));
          QCOMPARE(help->编辑框1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
          // A space is half as wide as a Chinese character, so the indented lines stand
          // under the items they continue.
          const QFontMetrics metrics = help->编辑框1->fontMetrics();
          // Because of this ratio, 18 leading spaces are as wide as 9 Chinese characters.
          QCOMPARE(2 * metrics.horizontalAdvance(u' '), metrics.horizontalAdvance(u'数'));
          // The same frame rule as in the main window: the box's top is at y 8, and the line is
          // drawn 5 lower, at 13.
          QCOMPARE(PixelAt(*help, {500, 13}), kFrameShadow);
          ExpectTextsFit(*help);
          QCOMPARE(help->编辑框1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
          QVERIFY(!help->编辑框1->isReadOnly());
          SaveScreenshot(*help, QStringLiteral("help-window"));
          help->编辑框1->setFocus();
          QTest::keyClicks(help->编辑框1, "typed");
          QVERIFY(help->编辑框1->toPlainText() != *text);
        }
        QTest::keyClick(help, Qt::Key_Escape);
      });
      QTest::mouseClick(w.按钮1, Qt::LeftButton);
    };
    openHelp(&firstText, true);
    QVERIFY(w.isVisible());
    openHelp(&secondText, false);
    // The typed word belonged to the first opening only; the second one starts from the original
    // text.
    QCOMPARE(secondText, firstText);

    const QString s18(18, u' '), s27(27, u' ');
    const QStringList expected = {
        QStringLiteral("1.把具有相同模式的的Excel文件放在同一目录位置更方便。如D:\\数据 "),
        QString(),
        QStringLiteral(
            "2.然后设定单元表格的位置。如：填写 A2 就是要修改所有表格A2位置的数据内容。 "),
        QString(),
        QStringLiteral(
            "3.注意参数的设置，1）查找替换数据，把查找的数据内容换成你要替换的数据内容;"),
        s18 + QStringLiteral("2）清除添加数据，针对数据清空，包含清除，清空添加等操作;"),
        s18 + QStringLiteral("3）备份原始文件选中，备份修前的文件到桌面，无修动的不会备份;"),
        s18 + QStringLiteral("4) 移出修改文件选中，移出修改后文件到桌面，无修改的不会移出;"),
        QString(),
        QStringLiteral("4.清除添加数据里有五个选项 1）全部清除 ：全部数据清空成无数据"),
        s27 + QStringLiteral("2）包含清除 ：原始数据只清除掉包含的数据"),
        s27 + QStringLiteral("3）清除添加 ：全部数据清空后并加上新数据"),
        s27 + QStringLiteral("4）前面添加 ：原始数据前面加上新数据"),
        s27 + QStringLiteral("5）后面添加 ：原始数据后面加上新数据"),
        QString(5, u' '),
        QStringLiteral(
            "5.点“开始”弹出窗口，就可以选择你第一步设定的文件夹，如 D盘的“数据”文件夹，"),
        QStringLiteral("点确定就可以自动修改。有提示的地方 按要求情况操作就可以了！"),
        QString(),
        QStringLiteral(
            "6.附：【预读目录文件】【预读对应修改】 【备份原始文件】【移出修改文件】灵活组合"),
        QStringLiteral("应用他们 更好地提高工作效率。^_^ "),
    };
    const QStringList shown = firstText.split(u'\n');
    QCOMPARE(shown.mid(0, 20), expected);
    // One closing line about Alt+F1, then the end of the last line.
    QVERIFY(shown.value(20).contains(u"Alt+F1"));
    // 20 expected lines, the closing line, and the empty piece that split() gives after the last
    // line end make 22.
    QCOMPARE(shown.size(), 22);
    QVERIFY(shown.last().isEmpty());
    QVERIFY(QString::fromStdString(HelpText()).endsWith(u"\r\n"));
    // Finds a line feed that follows anything but a carriage return. The raw text has to use CR LF
    // throughout, although the box shows it with bare line feeds.
    QVERIFY(!QString::fromStdString(HelpText())
                 .contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
  }

  void aThrowingHandlerEndsTheProgramWith255() {
    // Run as a separate process, because the behaviour under test ends the program and would take
    // the test run with it.
    QProcess probe;
    probe.start(QStringLiteral(TESSALY_FAULT_PROBE), {});
    QVERIFY(probe.waitForFinished(20000));
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is ruled out
    // first.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 255);
    const QString shown = QString::fromUtf8(probe.readAllStandardError());
    // Standard error has to carry both the program's own heading and the text of the exception
    // that was thrown.
    QVERIFY2(shown.contains(u"运行时出错!") && shown.contains(u"list index 7 of 3"),
             qPrintable(shown));
  }

  void systemMessageBox_data() {
    // The icons travel as int, so neither enum needs to be known to Qt's meta-type system as a
    // column type.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("boxIcon");
    QTest::newRow("none") << int(batch::MessageIcon::None) << int(QMessageBox::NoIcon);
    QTest::newRow("information") << int(batch::MessageIcon::Information)
                                 << int(QMessageBox::Information);
    QTest::newRow("exclamation") << int(batch::MessageIcon::Exclamation)
                                 << int(QMessageBox::Warning);
    QTest::newRow("stop") << int(batch::MessageIcon::Stop) << int(QMessageBox::Critical);
  }

  void systemMessageBox() {
    QFETCH(int, icon);
    QFETCH(int, boxIcon);
    bool seen = false;
    // ShowSystemMessage() returns after the box has been closed, so the checks and the accept()
    // have to run from this callback.
    WhenModalShown([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      seen = true;
      QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
      QCOMPARE(box->text(), QStringLiteral("完成"));
      QCOMPARE(int(box->icon()), boxIcon);
      // With no parent, the box depends on application modality to block the program's windows.
      QVERIFY(box->parentWidget() == nullptr);
      QCOMPARE(box->windowModality(), Qt::ApplicationModal);
      QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
      // Wide enough for its caption, short as the text is.
      QVERIFY2(box->width() >= kMessageBoxMinimumWidth, qPrintable(QString::number(box->width())));
      box->accept();
    });
    ShowSystemMessage("完成", "提示", static_cast<batch::MessageIcon>(icon));
    QVERIFY(seen);
  }

  void systemFolderDialog_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("folder chosen") << true;
    QTest::newRow("cancelled") << false;
  }

  void systemFolderDialog() {
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    WhenModalShown([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      // Qt names an untitled folder dialog itself (in English when no translation is loaded).
      QVERIFY(dialog->windowTitle().isEmpty() || dialog->windowTitle() == u"Find Directory" ||
              dialog->windowTitle() == u"查找目录");
      // The test works the dialog through its child widgets, which exist only in Qt's own dialog
      // and not in the system's.
      QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
      QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
      QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
      // It opens in the home folder, not in the program's own (the current directory).
      QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
      // The path field takes a typed folder.
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(field != nullptr && field->isVisible());
      if (!accepted) {
        dialog->reject();
        return;
      }
      field->setText(folder.path());
      QTest::keyClick(field, Qt::Key_Return);
    });
    const std::string chosen = AskSystemForFolder();
    // Cancelling gives an empty string, which callers can tell from a chosen folder.
    QCOMPARE(QString::fromStdString(chosen), accepted ? folder.path() : QString());
  }

  // The window's dialogs open the folder dialog where the last folder was chosen.
  void folderDialogOpensAtTheLastChoice() {
    QTemporaryDir folder;
    // One set of dialogs serves all three rounds, since the last choice has to carry over from one
    // question to the next.
    const WindowDialogs dialogs = SystemDialogs();
    QStringList startedIn;
    // The first round starts in the home folder and accepts `folder`. The second opens there and
    // is cancelled, and the third has to open there again.
    for (const bool accept : {true, false, false}) {
      WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        startedIn << dialog->directory().absolutePath();
        if (!accept) {
          dialog->reject();
          return;
        }
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(field != nullptr);
        field->setText(folder.path());
        QTest::keyClick(field, Qt::Key_Return);
      });
      dialogs.askForFolder();
    }
    // A cancelled dialog leaves the last choice as it was.
    QCOMPARE(startedIn, QStringList({QDir::homePath(), folder.path(), folder.path()}));
  }

  // Qt's own words in the program's windows are Chinese like the rest.
  void qtOwnTextsAreChinese() {
    QTranslator* translator = InstallChineseQtTexts(*QCoreApplication::instance());
    // Without Qt's translation file there is nothing to compare, so the test is skipped and not
    // failed.
    if (translator == nullptr) QSKIP("Qt's Chinese translation is not installed");
    QString okText;
    WhenModalShown([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box != nullptr);
      // The caption is read while the box is open.
      okText = box->button(QMessageBox::Ok)->text();
      box->accept();
    });
    ShowSystemMessage("完成", "提示", batch::MessageIcon::Information);
    QString dialogTitle;
    WhenModalShown([&](QWidget* modal) {
      dialogTitle = modal->windowTitle();
      qobject_cast<QDialog*>(modal)->reject();
    });
    AskSystemForFolder();
    // Removed before the comparisons, so a failure there cannot leave the translator active for
    // the tests that follow.
    QCoreApplication::removeTranslator(translator);
    // Button texts can carry an ampersand that marks the shortcut letter, so it is dropped before
    // comparing.
    QCOMPARE(okText.remove(u'&'), QStringLiteral("确定"));
    QCOMPARE(dialogTitle, QStringLiteral("查找目录"));
  }

  void programFaultText() {
    // The exception is wrapped without being thrown, which lets the text be checked without ending
    // the program; aThrowingHandlerEndsTheProgramWith255 covers the real ending.
    const std::string text =
        ProgramFaultText(std::make_exception_ptr(std::out_of_range("index 3 of 2")));
    QVERIFY(QString::fromStdString(text).startsWith(u"运行时出错!"));
    QVERIFY(text.find("index 3 of 2") != std::string::npos);
    QVERIFY(text.find("错误代码：1\n") != std::string::npos);
  }
};

// Supplies main() with an application object and runs the slots above. The class with Q_OBJECT is
// defined in a source file and not in a header, so the generated .moc file has to be included
// after it.
QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
