#pragma once
// The two lists of the main window scroll in step: scrolling the list that has the focus
// (wheel, scroll bars) scrolls the opposite list the same way, and a press on a list's
// scroll bar gives that list the focus. Installed on one list at a time; each hook knows
// its list and the opposite list.

#include <QMetaObject>
#include <QObject>
#include <vector>

class QPlainTextEdit;
class QScrollBar;

namespace tessaly::ui {

class ListHook : public QObject {
 public:
  ListHook(QPlainTextEdit& list, QPlainTextEdit& opposite);
  // Puts the list back as it was.
  ~ListHook() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScrollOppositeAlong(QScrollBar& own, QScrollBar& other, int action);

  QPlainTextEdit& list_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tessaly::ui
