/*
 * Finds out whether a display can be reached by connecting to it, because a variable that is set
 * does not prove that anything listens. The platform choice is read first; only when it leaves Qt
 * with X or Wayland are the X server and then the compositor tried, and one answer is enough.
 */
#include "app/window/GraphicalSession.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaly::window {
namespace {

// Unset and empty variables look the same to the callers, and std::string is never built from
// null.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool IsDisplayPlatform(std::string_view name) {
  // The prefix also takes in names such as wayland-egl.
  return name == "xcb" || name.substr(0, 7) == "wayland";
}

// QT_QPA_PLATFORM is a list of platforms to try, each with options after a colon.
bool OnlyDisplayPlatformsChosen(const std::string& platforms) {
  // An empty list passes: no platform was chosen, so a display is needed.
  std::string_view rest = platforms;
  while (!rest.empty()) {
    const std::string_view entry = rest.substr(0, rest.find(';'));
    if (!IsDisplayPlatform(entry.substr(0, entry.find(':')))) return false;
    // The extra one skips the semicolon, which the last entry lacks: "wayland;xcb" loses 8
    // characters, then 3 and not 4.
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
  }
  return true;
}

bool PlatformArgumentGiven(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return true;
  }
  return false;
}

bool XServerAnswers() {
  if (Environment("DISPLAY").empty()) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  // xcb_connect returns an object even when it fails, so it is released in both cases.
  xcb_disconnect(connection);
  return answers;
}

// WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR, or gives its full path.
bool WaylandCompositorAnswers() {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  const std::string path = name[0] == '/' ? name : Environment("XDG_RUNTIME_DIR") + "/" + name;
  sockaddr_un address{};
  // The closing NUL must fit as well, hence >= and not >.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

}  // namespace

bool GraphicalSessionReachable(int argc, char** argv) {
  const std::string platforms = Environment("QT_QPA_PLATFORM");
  if (PlatformArgumentGiven(argc, argv) || !OnlyDisplayPlatformsChosen(platforms)) return true;
  return XServerAnswers() || WaylandCompositorAnswers();
}

}  // namespace tessaly::window
