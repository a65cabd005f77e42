#pragma once
// While a command runs the main window takes no input: mouse, wheel and key input to the
// window and its units is dropped. Message boxes and the folder dialog, which are windows
// of their own, keep working.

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

// True for the events that carry the user's mouse, wheel or key input.
bool IsUserInput(const QEvent& event);

}  // namespace tessaly::ui
