#pragma once
// The context menu of the file list. The file list is disabled and lets the mouse through
// to the label below it, which covers its text area and leaves its scroll bars free; a
// right press on that label opens the three-item menu.

#include <QObject>

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace tessaly::ui {

enum class FileListCommand { None = 0, CopyToOpposite = 1, CopyToClipboard = 2, ClearList = 3 };

class FileListMenu : public QObject {
 public:
  FileListMenu(QLabel& catcher, QPlainTextEdit& fileList, QPlainTextEdit& resultList,
               QWidget& owner);
  ~FileListMenu() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel& catcher_;
  QPlainTextEdit& fileList_;
  QPlainTextEdit& resultList_;
  QWidget& owner_;
};

// Shows the menu at the cursor and waits for the choice (None when dismissed).
FileListCommand ChooseFileListCommand(QWidget& owner);
void RunFileListCommand(FileListCommand command, QPlainTextEdit& fileList,
                        QPlainTextEdit& resultList);

}  // namespace tessaly::ui
