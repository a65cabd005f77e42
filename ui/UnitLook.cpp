/*
 * Sets fonts, palettes and window frames through plain functions that keep no state. The two GUI
 * fonts start from SongFont and replace its family list, so they differ from it only in their
 * fallback faces.
 */
#include "ui/UnitLook.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace tessaly::ui {

QFont SongFont(int pixelHeight) {
  QFont font;
  // The order is the preference: a later family serves only where the earlier ones are not
  // installed or lack a character.
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("WenQuanYi Zen Hei")});
  // Pixels, not points: the units have fixed pixel geometry, and a point size would grow with the
  // screen's DPI.
  font.setPixelSize(pixelHeight);
  return font;
}

QFont DefaultGuiFont() {
  QFont font = SongFont(12);
  // The GUI font of the target machines is drawn sans-serif at this size.
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
  return font;
}

QFont HalfWidthGuiFont() {
  QFont font = SongFont(12);
  font.setFamilies(
      {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans Mono CJK SC")});
  return font;
}

void MakeFixedWindow(QWidget& window, const QString& caption, int clientWidth, int clientHeight,
                     bool isDialog) {
  window.setWindowTitle(caption);
  // Changing the flags hides a window already shown, so call this before show().
  window.setWindowFlags((isDialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window.setFixedSize(clientWidth, clientHeight);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, kButtonFace);
  palette.setColor(QPalette::Button, kButtonFace);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setFont(DefaultGuiFont());
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // move() places a top-level window by its frame, so the frame is what gets centred: 300 wide on
  // an area 1920 wide from 0, its left edge lands at 810.
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void SetTextColour(QWidget& unit, const QColor& colour) {
  QPalette palette = unit.palette();
  // Labels draw with WindowText and edit boxes with Text; setting all three groups keeps the
  // colour when the window loses focus or the unit is disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, colour);
    palette.setColor(group, QPalette::Text, colour);
  }
  unit.setPalette(palette);
}

}  // namespace tessaly::ui
