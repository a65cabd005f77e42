#pragma once
// The two settings the settings window changes while the program runs.

#include <string>

namespace tessaly::ui {

struct SettingsInForce {
  std::string filePattern = "*.xls";
  std::string fixedFolder;  // empty: every run asks for a folder
};

// The settings as the settings file gives them at start.
SettingsInForce ReadSettingsInForce(const std::string& runDirectory);

}  // namespace tessaly::ui
