// The window program: no arguments; its run directory becomes the current directory and
// the main window runs until it is closed.

#include <unistd.h>

#include <exception>
#include <string>

#include "platform/RunDirectory.h"
#include "ui/MainWindow.h"
#include "ui/ProgramFault.h"

int main(int argc, char** argv) {
  try {
    tessaly::ui::TessalyApplication app(argc, argv);
    const std::string runDirectory = tessaly::platform::RunDirectory();
    if (chdir(runDirectory.empty() ? "/" : runDirectory.c_str()) != 0) {
      // Not fatal: the settings file is found by its full path.
    }
    tessaly::ui::MainWindow window(runDirectory);
    window.show();
    return app.exec();
  } catch (...) {
    tessaly::ui::EndWithProgramFault(std::current_exception());
  }
}
