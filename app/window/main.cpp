// The window program: no arguments; its run directory becomes the current directory and
// the main window runs until it is closed.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/window/GraphicalSession.h"
#include "platform/MemoryTuning.h"
#include "platform/RunDirectory.h"
#include "ui/MainWindow.h"
#include "ui/ProgramFault.h"
#include "ui/ProgramIcon.h"
#include "ui/QtTexts.h"

namespace {

constexpr int kNoGraphicalSession = 2;

}  // namespace

int main(int argc, char** argv) {
  if (!tessaly::window::GraphicalSessionReachable(argc, argv)) {
    std::fputs(tessaly::window::kNoGraphicalSessionMessage, stderr);
    return kNoGraphicalSession;
  }
  tessaly::platform::KeepWorkbookBuffersInHeap();
  // The application outlives the try block, so that a fault can still be shown.
  std::optional<tessaly::ui::TessalyApplication> app;
  try {
    app.emplace(argc, argv);
    // Every window of the program, message boxes included, shows the program icon.
    app->setWindowIcon(tessaly::ui::ProgramIcon());
    tessaly::ui::InstallChineseQtTexts(*app);
    const std::string runDirectory = tessaly::platform::RunDirectory();
    if (chdir(runDirectory.empty() ? "/" : runDirectory.c_str()) != 0) {
      // Not fatal: the settings file is found by its full path.
    }
    tessaly::ui::MainWindow window(runDirectory);
    window.show();
    return app->exec();
  } catch (...) {
    tessaly::ui::EndWithProgramFault(std::current_exception());
  }
}
