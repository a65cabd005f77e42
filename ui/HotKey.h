#pragma once
// The system-wide hot key Alt+F1. On X11 the key is grabbed on the root window and its
// presses arrive through a native event filter, whichever program has the focus. Where
// no global grab is possible (Wayland, another client holds the key), Alt+F1 still
// reaches the program while one of its windows has the focus.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>

namespace tessaly::ui {

// True for a press of Alt+F1 (and no other modifier) as Qt delivers it to a window.
bool IsHotKeyPress(const QEvent& event);

class HotKey : public QObject, public QAbstractNativeEventFilter {
 public:
  // `globalPress` gets the id of the grabbed key; `localPress` runs for Alt+F1 typed in
  // one of the program's windows.
  HotKey(std::function<void(int id)> globalPress, std::function<void()> localPress);
  ~HotKey() override;

  // Grabs Alt+F1 on the root window; the hot-key id, or 0 when the grab failed.
  int Register();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Ungrab();

  std::function<void(int)> globalPress_;
  std::function<void()> localPress_;
  int id_ = 0;
  std::uint32_t root_ = 0;
  std::uint8_t keycode_ = 0;
};

}  // namespace tessaly::ui
