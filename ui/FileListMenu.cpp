/*
 * Opens a menu on a right press over a label and carries out the chosen command on two text boxes.
 * The event filter takes the press, ChooseFileListCommand blocks until the menu closes, and
 * RunFileListCommand then acts on the result, all within the handling of that one press.
 */
#include "ui/FileListMenu.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "ui/ListText.h"

namespace tessaly::ui {

// The four widgets are held by reference and not owned. They must outlive this object, whose
// destructor still uses the label.
FileListMenu::FileListMenu(QLabel& catcher, QPlainTextEdit& fileList, QPlainTextEdit& resultList,
                           QWidget& owner)
    : catcher_(catcher), fileList_(fileList), resultList_(resultList), owner_(owner) {
  catcher_.installEventFilter(this);
}

FileListMenu::~FileListMenu() { catcher_.removeEventFilter(this); }

bool FileListMenu::eventFilter(QObject* /*watched*/, QEvent* event) {
  // The type is tested first, because the cast to QMouseEvent is valid only for mouse events.
  if (event->type() != QEvent::MouseButtonPress ||
      static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) {
    return false;
  }
  RunFileListCommand(ChooseFileListCommand(owner_), fileList_, resultList_);
  return true;
}

FileListCommand ChooseFileListCommand(QWidget& owner) {
  QMenu menu(&owner);
  menu.setObjectName(QStringLiteral("FileListMenu"));
  const struct {
    const char* text;
    FileListCommand command;
  } items[] = {{"复制到对面窗", FileListCommand::CopyToOpposite},
               {"复制到剪辑板", FileListCommand::CopyToClipboard},
               {"清空数据内容", FileListCommand::ClearList}};
  for (const auto& item : items) {
    // The command travels as the action's data, so texts and order can change without affecting
    // the choice.
    menu.addAction(QString::fromUtf8(item.text))->setData(static_cast<int>(item.command));
  }
  // exec returns null when the menu is dismissed. The action belongs to the local menu, so its
  // data is read before returning.
  const QAction* chosen = menu.exec(QCursor::pos());
  return chosen == nullptr ? FileListCommand::None
                           : static_cast<FileListCommand>(chosen->data().toInt());
}

void RunFileListCommand(FileListCommand command, QPlainTextEdit& fileList,
                        QPlainTextEdit& resultList) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  switch (command) {
    case FileListCommand::CopyToOpposite: {
      // A fresh cursor stands at the start of the document, so this drops any selection and
      // scrolls the list to the top.
      QTextCursor start(fileList.document());
      fileList.setTextCursor(start);
      fileList.ensureCursorVisible();
      // Must come before the next line, which fills the result list from the clipboard; the copied
      // text also stays there afterwards.
      clipboard->setText(fileList.toPlainText());
      resultList.setPlainText(TextAsLines(clipboard->text()));
      break;
    }
    case FileListCommand::CopyToClipboard:
      clipboard->setText(fileList.toPlainText());
      break;
    case FileListCommand::ClearList:
      fileList.clear();
      break;
    case FileListCommand::None:
      break;
  }
}

}  // namespace tessaly::ui
