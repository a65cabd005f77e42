// The operation list of the clear-and-add mode as it drops: below its box (above it only
// where the screen ends), never over the box, at least 160 pixels high, every item shown,
// whichever item is current.

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "tests/ui/UiTestSupport.h"
#include "ui/MainWindow.h"

using namespace tessaly::ui;
using namespace tessaly::ui::testing;

namespace {

// The window with its open list drawn over it where the screen shows it.
void SaveScreenshotWithList(MainWindow& window, QWidget& list, const QString& name) {
  QPixmap picture = window.grab();
  QPainter painter(&picture);
  painter.drawPixmap(window.mapFromGlobal(list.geometry().topLeft()), list.grab());
  painter.end();
  QDir().mkpath(QStringLiteral(TESSALY_SCREENSHOT_DIR));
  picture.save(QStringLiteral(TESSALY_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace

class OperationListTest : public QObject {
  Q_OBJECT

 private slots:
  void listDropsBelowTheBox_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("atScreenBottom");
    QTest::newRow("no item chosen") << -1 << false;
    QTest::newRow("first item chosen") << 0 << false;
    QTest::newRow("last item chosen") << 4 << false;
    QTest::newRow("last item chosen, window at the screen's bottom") << 4 << true;
  }

  void listDropsBelowTheBox() {
    QFETCH(int, current);
    QFETCH(bool, atScreenBottom);
    TempRunDirectory run;
    MainWindow window(run.path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    // Less room below the box than the list needs.
    if (atScreenBottom)
      window.move(window.x(), screen.bottom() - 100 - window.组合框1->mapTo(&window, QPoint()).y());
    QTest::mouseClick(window.单选框3, Qt::LeftButton);
    QComboBox& combo = *window.组合框1;
    combo.setCurrentIndex(current);

    combo.showPopup();
    QAbstractItemView* view = combo.view();
    QTRY_VERIFY(view->isVisible());
    const QRect list = view->window()->geometry();
    const QRect box(combo.mapToGlobal(QPoint(0, 0)), combo.size());
    QVERIFY2(!list.intersects(box),
             qPrintable(QStringLiteral("list %1,%2 %3x%4 over the box at %5,%6")
                            .arg(list.x())
                            .arg(list.y())
                            .arg(list.width())
                            .arg(list.height())
                            .arg(box.x())
                            .arg(box.y())));
    QVERIFY(screen.contains(list));
    QCOMPARE(list.top() == box.bottom() + 1, !atScreenBottom);
    if (atScreenBottom) QCOMPARE(list.bottom(), box.top() - 1);
    QCOMPARE(list.left(), box.left());
    QVERIFY(list.height() >= 160);
    QVERIFY(!view->verticalScrollBar()->isVisible());
    QVERIFY(view->visualRect(view->model()->index(0, 0)).top() >= 0);
    QVERIFY(view->visualRect(view->model()->index(4, 0)).bottom() < view->viewport()->height());
    if (current == -1)
      SaveScreenshotWithList(window, *view->window(), QStringLiteral("operation-list-open"));
    combo.hidePopup();
  }
};

QTEST_MAIN(OperationListTest)
#include "OperationListTest.moc"
