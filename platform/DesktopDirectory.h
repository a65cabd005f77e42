#pragma once
// The current user's desktop folder, where the backup and move-out folders live.

#include <string>
#include <string_view>

namespace tessaly::platform {

// XDG_DESKTOP_DIR of user-dirs.dirs (in $XDG_CONFIG_HOME, else ~/.config), else
// ~/Desktop; without a trailing '/'. It may not exist yet.
std::string DesktopDirectory();

// The XDG_DESKTOP_DIR value of a user-dirs.dirs text with $HOME expanded; empty when the
// text sets none or sets one that is neither absolute nor under $HOME.
std::string DesktopDirectoryFromUserDirs(std::string_view userDirsText, const std::string& home);

}  // namespace tessaly::platform
