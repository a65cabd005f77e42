/*
 * Builds the settings dialog and carries its clicks to the settings file and to the shared
 * SettingsInForce. The constructor fills the units from the file; after that each box handler
 * writes the file first and then changes the shared values. Both `inForce` and `dialogs` are held
 * by reference, so they must outlive the window.
 */
#include "ui/SettingsWindow.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "settings/SettingsFile.h"
#include "ui/UnitLook.h"

namespace tessaly::ui {

SettingsWindow::SettingsWindow(std::string runDirectory, SettingsInForce& inForce,
                               const WindowDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      runDirectory_(std::move(runDirectory)),
      inForce_(inForce),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("SettingsWindow"));
  MakeFixedWindow(*this, QStringLiteral("其它设置"), 308, 116, true);

  选择框1 =
      PlaceUnit(new QCheckBox(QStringLiteral("修改07文件（03版要加装上07兼容包后才可以选）"), this),
                "选择框1", {18, 16, 296, 16});
  选择框2 = PlaceUnit(new QCheckBox(QStringLiteral("固定本次操作的文件目录"), this), "选择框2",
                      {18, 48, 168, 16});
  按钮1 = PlaceUnit(new QPushButton(QStringLiteral("指定路径"), this), "按钮1", {206, 39, 60, 28});
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in another unit would
  // then press this one; keyPressEvent relies on this being off.
  按钮1->setAutoDefault(false);
  编辑框1 = PlaceUnit(new QLineEdit(this), "编辑框1", {18, 80, 264, 24});
  编辑框1->setFont(SongFont(14));
  SetTextColour(*编辑框1, kDarkRed);
  // setTabOrder skips a widget that takes no focus, so the policy is set before the order.
  for (QWidget* unit : std::initializer_list<QWidget*>{选择框1, 选择框2, 按钮1, 编辑框1}) {
    unit->setFocusPolicy(Qt::StrongFocus);
  }
  setTabOrder(选择框1, 选择框2);
  setTabOrder(选择框2, 按钮1);
  setTabOrder(按钮1, 编辑框1);

  // The tick marks are rebuilt from the settings file at every opening.
  if (settings::ReadSetting(runDirectory_, settings::kKeyFixedFolderOn) == "1") {
    选择框2->setChecked(true);
    编辑框1->setText(
        QString::fromStdString(settings::ReadSetting(runDirectory_, settings::kKeyFixedFolder)));
  } else {
    选择框2->setChecked(false);
  }
  选择框1->setChecked(settings::ReadSetting(runDirectory_, settings::kKeyXlsx) == "1");

  // The clicked signal comes from the user and not from setChecked, so filling in the boxes above
  // writes nothing back to the file.
  connect(选择框1, &QCheckBox::clicked, this, &SettingsWindow::XlsxBoxClicked);
  connect(选择框2, &QCheckBox::clicked, this, &SettingsWindow::FixedFolderBoxClicked);
  connect(按钮1, &QPushButton::clicked, this, &SettingsWindow::BrowseClicked);
}

void SettingsWindow::XlsxBoxClicked(bool ticked) {
  settings::WriteSetting(runDirectory_, settings::kKeyXlsx, ticked ? "1" : "0");
  // Keep these patterns equal to those in ReadSettingsInForce, or the same stored "1" would mean
  // something else after a restart.
  inForce_.filePattern = ticked ? "*.xlsx" : "*.xls";
}

void SettingsWindow::FixedFolderBoxClicked(bool ticked) {
  settings::WriteSetting(runDirectory_, settings::kKeyFixedFolderOn, ticked ? "1" : "0");
  if (ticked) {
    // Read from the file, not the edit box: this is where a folder stored earlier by BrowseClicked
    // comes into force.
    inForce_.fixedFolder = settings::ReadSetting(runDirectory_, settings::kKeyFixedFolder);
    编辑框1->setText(QString::fromStdString(inForce_.fixedFolder));
  } else {
    // Only the value in force is emptied; the folder stays in the file for the next tick.
    inForce_.fixedFolder.clear();
    编辑框1->clear();
  }
}

// The chosen folder is stored but becomes the fixed folder only when the box is next
// ticked, or at the next start.
void SettingsWindow::BrowseClicked() {
  编辑框1->setText(QString::fromStdString(dialogs_.askForFolder()));
  const std::string folder = 编辑框1->text().toStdString();
  // A cancelled dialog gives the empty text, and the stored folder is kept.
  if (folder.empty()) return;
  settings::WriteSetting(runDirectory_, settings::kKeyFixedFolder, folder);
}

// The window has no default button: Enter presses the browse button while it has the
// focus, and does nothing elsewhere.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && 按钮1->hasFocus()) {
    按钮1->click();
    return;
  }
  // Other keys keep their usual QDialog meaning, such as Escape closing the window.
  QDialog::keyPressEvent(event);
}

}  // namespace tessaly::ui
