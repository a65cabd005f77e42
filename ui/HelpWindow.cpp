/*
 * Builds the whole help dialog in its constructor: a captioned frame that holds the scrolling
 * instructions and a line of coloured text. The widgets are children of the dialog or of the
 * frame, so Qt deletes them along with it.
 */
#include "ui/HelpWindow.h"

#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>

#include "ui/EtchedGroupBox.h"
#include "ui/HelpText.h"
#include "ui/ListText.h"
#include "ui/UnitLook.h"

namespace tessaly::ui {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpWindow"));
  MakeFixedWindow(*this, QStringLiteral("帮助"), 559, 345, true);

  分组框1 = PlaceUnit(new EtchedGroupBox(QStringLiteral("使用说明帮助"), this), "分组框1",
                      {8, 8, 544, 336});
  分组框1->setFont(SongFont(12));
  // The box paints its caption in the palette's WindowText colour, so changing that role colours
  // the caption. Child widgets inherit the role, and both get a text colour of their own below.
  QPalette caption = 分组框1->palette();
  caption.setColor(QPalette::WindowText, kDarkRed);
  分组框1->setPalette(caption);

  编辑框1 = PlaceUnit(new QPlainTextEdit(分组框1), "编辑框1", {17, 20, 504, 280});
  编辑框1->setFont(HalfWidthGuiFont());
  编辑框1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  编辑框1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  编辑框1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves the focus on instead of typing a tab into the text.
  编辑框1->setTabChangesFocus(true);
  SetTextColour(*编辑框1, Qt::black);
  编辑框1->setPlainText(TextAsLines(QString::fromStdString(HelpText())));

  标签1 = PlaceUnit(new QLabel(QStringLiteral("绿色 简单 高效 免费 共享 交流"), 分组框1), "标签1",
                    {152, 310, 243, 16});
  标签1->setFont(SongFont(16));
  标签1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetTextColour(*标签1, kOrange);
}

}  // namespace tessaly::ui
