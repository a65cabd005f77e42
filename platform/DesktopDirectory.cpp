/*
 * Works out a path from environment variables, the password database and one settings file; the
 * folder itself is neither checked nor made. DesktopDirectory settles the home folder first, since
 * both the settings file's default place and the $HOME in its text depend on it, then has the text
 * parsed and falls back to Desktop under home when that yields nothing.
 */
#include "platform/DesktopDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tessaly::platform {
namespace {

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  // The entry lives in storage that a later getpwuid may overwrite, so its folder is copied into
  // the result at once.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/";
}

// A lone "/" is kept, so root never turns into an empty path.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The text between the quotes of a shell-style "value", backslash escapes resolved;
// false when the value is not quoted or its quotes do not close.
bool UnquoteValue(std::string_view value, std::string& out) {
  if (value.empty() || value.front() != '"') return false;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') return true;
    if (c == '\\' && i + 1 < value.size()) {
      out.push_back(value[++i]);
    } else {
      out.push_back(c);
    }
  }
  // `out` may hold part of the text by now, so it counts only when the answer is true.
  return false;
}

}  // namespace

std::string DesktopDirectoryFromUserDirs(std::string_view userDirsText, const std::string& home) {
  constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
  std::string found;
  std::size_t lineStart = 0;
  while (lineStart <= userDirsText.size()) {
    std::size_t lineEnd = userDirsText.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = userDirsText.size();
    std::string_view line = userDirsText.substr(lineStart, lineEnd - lineStart);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::string value;
    if (line.substr(0, kKey.size()) == kKey && UnquoteValue(line.substr(kKey.size()), value)) {
      constexpr std::string_view kHome = "$HOME";
      // With home "/home/u", "$HOME/Desk/" gives "/home/u/Desk"; "$HOMES/Desk" is passed over and
      // leaves an earlier find in place.
      if (value.compare(0, kHome.size(), kHome) == 0 &&
          (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        found = WithoutTrailingSlashes(home + value.substr(kHome.size()));
      } else if (!value.empty() && value.front() == '/') {
        found = WithoutTrailingSlashes(value);
      }
      // The last valid line wins, as the shell would have it when sourcing the file.
    }
    // After the last line this is one past the size, which ends the loop.
    lineStart = lineEnd + 1;
  }
  return found;
}

std::string DesktopDirectory() {
  const std::string home = WithoutTrailingSlashes(HomeDirectory());
  std::string configHome;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    configHome = WithoutTrailingSlashes(xdg);
  } else {
    // Root counts as empty here, giving "/.config" rather than "//.config".
    configHome = (home == "/" ? "" : home) + "/.config";
  }
  std::ifstream in(configHome + "/user-dirs.dirs", std::ios::binary);
  if (in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string desktop = DesktopDirectoryFromUserDirs(text, home);
    if (!desktop.empty()) return desktop;
  }
  return (home == "/" ? "" : home) + "/Desktop";
}

}  // namespace tessaly::platform
