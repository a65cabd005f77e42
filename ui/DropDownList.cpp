#include "ui/DropDownList.h"

#include <QAbstractItemView>
#include <QProxyStyle>
#include <QScreen>

namespace tessaly::ui {
namespace {

// The application's style, except that a combo box's list is an ordinary list below it.
class ListBelowBoxStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

DropDownList::DropDownList(int minimumListHeight, QWidget* parent)
    : QComboBox(parent), minimumListHeight_(minimumListHeight) {
  auto* style = new ListBelowBoxStyle;
  style->setParent(this);
  setStyle(style);
}

// The list as the style placed it, made as tall as asked: it grows away from the box, and
// moves to the other side of it when the screen's edge is in the way.
void DropDownList::showPopup() {
  QComboBox::showPopup();
  QWidget* list = view()->window();
  QRect geometry = list->geometry();
  if (geometry.height() >= minimumListHeight_) return;
  geometry.setHeight(minimumListHeight_);
  const QPoint boxTop = mapToGlobal(QPoint(0, 0));
  const QPoint boxBottom = mapToGlobal(QPoint(0, height()));
  const QRect screen = this->screen()->availableGeometry();
  const bool roomBelow = boxBottom.y() + minimumListHeight_ <= screen.bottom() + 1;
  const bool roomAbove = boxTop.y() - minimumListHeight_ >= screen.top();
  if (roomBelow || !roomAbove)
    geometry.moveTop(boxBottom.y());
  else
    geometry.moveBottom(boxTop.y() - 1);
  list->setGeometry(geometry);
}

}  // namespace tessaly::ui
