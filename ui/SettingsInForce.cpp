/*
 * Turns the stored settings into the values a run uses; an option counts as on only when its
 * stored text is exactly "1".
 */
#include "ui/SettingsInForce.h"

#include "settings/SettingsFile.h"

namespace tessaly::ui {

SettingsInForce ReadSettingsInForce(const std::string& runDirectory) {
  SettingsInForce settings;
  settings.filePattern = "*.xls";
  if (settings::ReadSetting(runDirectory, settings::kKeyXlsx) == "1")
    settings.filePattern = "*.xlsx";
  settings.fixedFolder.clear();
  // A stored folder is ignored while its switch is off.
  if (settings::ReadSetting(runDirectory, settings::kKeyFixedFolderOn) == "1") {
    settings.fixedFolder = settings::ReadSetting(runDirectory, settings::kKeyFixedFolder);
  }
  return settings;
}

}  // namespace tessaly::ui
