#pragma once
// The look every window shares: the fixed dialog frame, the button-face background, the
// "宋体" faces at their pixel heights, coloured texts and fixed unit geometry.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

namespace tessaly::ui {

// "宋体" at `pixelHeight`, falling back to the CJK faces a Linux machine has.
QFont SongFont(int pixelHeight);
// The system's default GUI font (12 px "宋体" on the machines the layout was drawn for).
QFont DefaultGuiFont();
// The default GUI font with the metrics of "宋体": an ASCII character, the space included,
// takes half the width of a Chinese one, so that texts indented with spaces line up as
// their authors laid them out.
QFont HalfWidthGuiFont();

// Fixed client size, a title bar with only the system menu and the close box, the
// button-face background and the default GUI font.
void MakeFixedWindow(QWidget& window, const QString& caption, int clientWidth, int clientHeight,
                     bool isDialog);
void CentreOnScreen(QWidget& window);

void SetTextColour(QWidget& unit, const QColor& colour);
// Names the unit and places it at its fixed geometry within its parent.
template <typename Unit>
Unit* PlaceUnit(Unit* unit, const char* name, QRect geometry) {
  unit->setObjectName(QString::fromUtf8(name));
  unit->setGeometry(geometry);
  return unit;
}

inline const QColor kButtonFace{240, 240, 240};
inline const QColor kRed{255, 0, 0};
inline const QColor kDarkRed{128, 0, 0};
inline const QColor kOrange{255, 128, 0};
// The grey line of an etched frame.
inline const QColor kFrameShadow{160, 160, 160};

}  // namespace tessaly::ui
