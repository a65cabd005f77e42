#pragma once
// While a command runs the main window takes no input: mouse, wheel and key input to the
// window and its units is dropped, and the pointer shows that the program is busy. Message
// boxes and the folder dialog, which are windows of their own, keep working, with the
// ordinary pointer (BusyPointerPause).

#include <QObject>
#include <functional>

class QWidget;

namespace tessaly::ui {

class InputBlocker : public QObject {
 public:
  // Installs itself on the application for its lifetime; input for which `passes` is
  // true goes through (the hot key, whose press is held by its receiver).
  InputBlocker(QWidget& window, std::function<bool(const QEvent&)> passes);
  ~InputBlocker() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::function<bool(const QEvent&)> passes_;
};

// Puts the ordinary pointer back for its lifetime while a command waits for the user.
class BusyPointerPause {
 public:
  BusyPointerPause();
  ~BusyPointerPause();
  BusyPointerPause(const BusyPointerPause&) = delete;
  BusyPointerPause& operator=(const BusyPointerPause&) = delete;

 private:
  bool paused_ = false;
};

// True for the events that carry the user's mouse, wheel or key input.
bool IsUserInput(const QEvent& event);
// True while a command works, false while it waits for the user in a message box or the
// folder dialog (and when no command runs): the busy pointer shows exactly then.
bool CommandWorking();

}  // namespace tessaly::ui
