#pragma once
// Whether the window program can reach a display before Qt is asked to: without one Qt
// aborts with advice to reinstall, which misleads a user who only lacks a desktop session.

namespace tessaly::window {

// True when a window system Qt would use answers: an X server at DISPLAY or a Wayland
// compositor at WAYLAND_DISPLAY. A platform other than those two, chosen with
// QT_QPA_PLATFORM or -platform (offscreen, vnc...), needs neither and counts as reachable.
bool GraphicalSessionReachable(int argc, char** argv);

// The line the program prints when there is none.
inline constexpr const char* kNoGraphicalSessionMessage =
    "tessaly: a graphical session is needed (DISPLAY or WAYLAND_DISPLAY is unset or cannot be "
    "reached); tessaly-cli runs without one\n";

}  // namespace tessaly::window
