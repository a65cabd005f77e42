#include "ui/ProgramIcon.h"

#include <QString>

// The resources live in a static library: naming their initialiser keeps them linked.
// The macro cannot stand inside a namespace.
static void InitialiseIconResources() { Q_INIT_RESOURCE(tessaly_icons); }

namespace tessaly::ui {

QIcon ProgramIcon() {
  InitialiseIconResources();
  QIcon icon;
  for (int size : {16, 32, 48, 128}) {
    icon.addFile(QStringLiteral(":/tessaly/tessaly-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace tessaly::ui
