// A window program whose event handler throws: it must show the fault and end with 255.
// The fault box is closed by a timer, as a user would close it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "ui/ProgramFault.h"

int main(int argc, char** argv) {
  tessaly::ui::TessalyApplication app(argc, argv);
  QTimer::singleShot(0, [] { throw std::out_of_range("list index 7 of 3"); });
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  closer.start(50);
  return app.exec();
}
