#pragma once
// The settings window: whether 2007-format workbooks are treated, and a fixed folder for
// every run. Each click writes the settings file at once; the two check boxes also change
// the settings in force.

#include <QDialog>
#include <string>

#include "ui/SettingsInForce.h"
#include "ui/WindowDialogs.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessaly::ui {

class SettingsWindow : public QDialog {
  Q_OBJECT
 public:
  SettingsWindow(std::string runDirectory, SettingsInForce& inForce, const WindowDialogs& dialogs,
                 QWidget* parent);

  QCheckBox* 选择框1;
  QCheckBox* 选择框2;
  QPushButton* 按钮1;
  QLineEdit* 编辑框1;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void XlsxBoxClicked(bool ticked);
  void FixedFolderBoxClicked(bool ticked);
  void BrowseClicked();

  std::string runDirectory_;
  SettingsInForce& inForce_;
  const WindowDialogs& dialogs_;
};

}  // namespace tessaly::ui
