#include "ui/EtchedGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/UnitLook.h"

namespace tessaly::ui {
namespace {

constexpr int kCaptionLeft = 8;

}  // namespace

EtchedGroupBox::EtchedGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {}

int EtchedGroupBox::FrameTop() const {
  const int lineHeight = font().pixelSize() > 0 ? font().pixelSize() : fontMetrics().height();
  return lineHeight / 2 - 1;
}

void EtchedGroupBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int top = FrameTop();
  const int w = width(), h = height();
  // A stroked rectangle covers its size plus one pixel: the grey one ends a pixel before
  // the white one, which lies one pixel further in on the top and left.
  painter.setPen(kFrameShadow);
  painter.drawRect(0, top, w - 2, h - top - 2);
  painter.setPen(Qt::white);
  painter.drawRect(1, top + 1, w - 2, h - top - 2);
  if (title().isEmpty()) return;

  // The caption is centred on the frame's top edge, on the background colour.
  const QFontMetrics metrics(font());
  const QRect caption(kCaptionLeft, top + 1 - metrics.height() / 2,
                      metrics.horizontalAdvance(title()) + 2, metrics.height());
  painter.fillRect(caption, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
}

}  // namespace tessaly::ui
