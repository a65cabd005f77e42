#include "ui/InputBlocker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace tessaly::ui {

bool IsUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

InputBlocker::InputBlocker(QWidget& window, std::function<bool(const QEvent&)> passes)
    : window_(window), passes_(std::move(passes)) {
  QCoreApplication::instance()->installEventFilter(this);
  // A run over many large workbooks takes minutes; clicks that do nothing must not look
  // like a hung program.
  QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

InputBlocker::~InputBlocker() {
  QGuiApplication::restoreOverrideCursor();
  QCoreApplication::instance()->removeEventFilter(this);
}

bool CommandWorking() { return QGuiApplication::overrideCursor() != nullptr; }

BusyPointerPause::BusyPointerPause() : paused_(QGuiApplication::overrideCursor() != nullptr) {
  if (paused_) QGuiApplication::restoreOverrideCursor();
}

BusyPointerPause::~BusyPointerPause() {
  if (paused_) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (!IsUserInput(*event) || passes_(*event)) return false;
  // Input from the window system reaches the window's own QWindow first; Qt moves the
  // focus to a pressed unit before any widget filter sees the press, so it is dropped here.
  if (watched == window_.windowHandle()) return true;
  if (!watched->isWidgetType()) return false;
  const QWidget* widget = static_cast<QWidget*>(watched);
  return widget == &window_ || window_.isAncestorOf(widget);
}

}  // namespace tessaly::ui
