#pragma once
// The main window's status bar: five sunken panels 200, 150, 150, 150 and 50 pixels wide
// (the last runs past the bar's right end), "Tessaly", two contact texts, the version, and
// a last panel for what a command reports.

#include <QString>
#include <array>

class QLabel;
class QStatusBar;

namespace tessaly::ui {

class StatusBarPanels {
 public:
  // Creates the panels in `bar`, named 面板1 to 面板5.
  explicit StatusBarPanels(QStatusBar& bar);

  // Shows `text` in the last panel; the empty text puts the panels back as at start. A text
  // wider than what the bar shows of the panel widens it leftwards, and the first panel,
  // whose one word leaves most of it empty, gives up that width.
  void ShowInLastPanel(const QString& text);

 private:
  void Place(int shift);

  QStatusBar& bar_;
  std::array<QLabel*, 5> panels_{};
};

}  // namespace tessaly::ui
