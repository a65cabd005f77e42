#pragma once
// The help window: the usage instructions in an editable, wrapping text box. What the
// user types is thrown away when the window closes.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace tessaly::ui {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent);

  QGroupBox* 分组框1;
  QPlainTextEdit* 编辑框1;
  QLabel* 标签1;
};

}  // namespace tessaly::ui
