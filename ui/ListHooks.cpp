#include "ui/ListHooks.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace tessaly::ui {

ListHook::ListHook(QPlainTextEdit& list, QPlainTextEdit& opposite) : list_(list) {
  const std::pair<QScrollBar*, QScrollBar*> bars[] = {
      {list.verticalScrollBar(), opposite.verticalScrollBar()},
      {list.horizontalScrollBar(), opposite.horizontalScrollBar()}};
  for (const auto& [own, other] : bars) {
    own->installEventFilter(this);
    connections_.push_back(QObject::connect(own, &QAbstractSlider::actionTriggered, this,
                                            [this, own = own, other = other](int action) {
                                              ScrollOppositeAlong(*own, *other, action);
                                            }));
  }
}

ListHook::~ListHook() {
  for (const auto& connection : connections_) QObject::disconnect(connection);
  list_.verticalScrollBar()->removeEventFilter(this);
  list_.horizontalScrollBar()->removeEventFilter(this);
}

bool ListHook::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    list_.setFocus(Qt::MouseFocusReason);
  }
  return false;
}

// Called when the user scrolls `own` (wheel, arrows, page areas, thumb), before the new
// position takes effect: the opposite list is given the same scroll action. Only the list
// with the focus passes its scrolling on, so nothing comes back.
void ListHook::ScrollOppositeAlong(QScrollBar& own, QScrollBar& other, int action) {
  if (!list_.hasFocus()) return;
  if (action == QAbstractSlider::SliderMove) {
    // A dragged thumb puts the other list at the same position; the wheel moves it by
    // the same number of lines.
    const int target = own.isSliderDown() ? own.sliderPosition()
                                          : other.value() + own.sliderPosition() - own.value();
    other.setValue(target);
  } else if (action != QAbstractSlider::SliderNoAction) {
    other.triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
  }
}

}  // namespace tessaly::ui
