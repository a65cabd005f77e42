#pragma once
// The program's icon for the title bars and the task bar, drawn from PNG renditions kept
// in the program's resources (no SVG image plugin is needed).

#include <QIcon>

namespace tessaly::ui {

QIcon ProgramIcon();

}  // namespace tessaly::ui
