#include "ui/WindowDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>
#include <memory>

namespace tessaly::ui {
namespace {

QMessageBox::Icon BoxIcon(batch::MessageIcon icon) {
  switch (icon) {
    case batch::MessageIcon::Information:
      return QMessageBox::Information;
    case batch::MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case batch::MessageIcon::Stop:
      return QMessageBox::Critical;
    case batch::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ShowSystemMessage(const std::string& text, const std::string& caption,
                       batch::MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.setObjectName(QStringLiteral("MessageBox"));
  // The window manager draws the caption in the title bar beside its icon and buttons; a
  // box sized to a short text such as "完成" would leave no room for it.
  const int width = std::max(kMessageBoxMinimumWidth,
                             box.fontMetrics().horizontalAdvance(box.windowTitle()) + 140);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

std::string AskSystemForFolder(const std::string& startFolder) {
  // Never the program's own folder (the current directory): Enter on an empty path field
  // would choose it.
  const QString start =
      startFolder.empty() ? QDir::homePath() : QString::fromStdString(startFolder);
  const QString folder = QFileDialog::getExistingDirectory(
      nullptr, QString(), start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return folder.toStdString();
}

WindowDialogs SystemDialogs() {
  // The dialog opens where the last folder was chosen, so a run after a pre-read of the
  // same folder takes one click.
  auto lastChosen = std::make_shared<std::string>();
  return WindowDialogs{&ShowSystemMessage,
                       [lastChosen] {
                         std::string chosen = AskSystemForFolder(*lastChosen);
                         if (!chosen.empty()) *lastChosen = chosen;
                         return chosen;
                       },
                       [](int exitCode) { QCoreApplication::exit(exitCode); }};
}

}  // namespace tessaly::ui
