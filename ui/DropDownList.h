#pragma once
// A drop-down list whose list always opens below its box (above it only where the screen
// has no room below) and at least a given height. Styles such as Fusion place the list so
// that the current item lies over the box, so a click where an item was a moment ago picks
// another, and with the last item current the list climbs over the window's title bar.

#include <QComboBox>

namespace tessaly::ui {

class DropDownList : public QComboBox {
 public:
  DropDownList(int minimumListHeight, QWidget* parent);

  void showPopup() override;

 private:
  int minimumListHeight_;
};

}  // namespace tessaly::ui
