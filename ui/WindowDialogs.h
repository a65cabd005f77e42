#pragma once
// The dialogs the windows show: message boxes, the folder dialog, and the end of the
// program. Tests put their own answers in place of the real dialogs.

#include <functional>
#include <string>

#include "batch/BatchHost.h"

namespace tessaly::ui {

struct WindowDialogs {
  std::function<void(const std::string& text, const std::string& caption, batch::MessageIcon icon)>
      showMessage;
  // The chosen folder, or the empty text when cancelled.
  std::function<std::string()> askForFolder;
  std::function<void(int exitCode)> endProgram;
};

// Application-modal message boxes without a parent, Qt's own folder dialog (it has a path
// field; it opens where the last folder was chosen), and leaving the event loops with the
// exit code.
WindowDialogs SystemDialogs();

// Message boxes are at least this wide, so that their caption shows in the title bar.
inline constexpr int kMessageBoxMinimumWidth = 220;

void ShowSystemMessage(const std::string& text, const std::string& caption,
                       batch::MessageIcon icon);
// Opens in `startFolder`, or in the home folder when it is empty.
std::string AskSystemForFolder(const std::string& startFolder = {});

}  // namespace tessaly::ui
