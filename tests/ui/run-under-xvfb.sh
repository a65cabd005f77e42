#!/usr/bin/env bash
# Runs a window test on an X server of its own: Xvfb picks a free display, the test runs
# with the xcb platform there, and the server is stopped afterwards. Exits 77 (skipped)
# when Xvfb or xdotool is not installed.
set -u
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing: skipped"; exit 77; }
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  [ -s "$displayfile" ] && break
  sleep 0.05
done
[ -s "$displayfile" ] || { echo "Xvfb did not start: skipped"; exit 77; }
export DISPLAY=":$(head -n1 "$displayfile")"
export QT_QPA_PLATFORM=xcb
# The display is a bare one with no session bus. Say so: without an address, libdbus
# tries to autolaunch a bus through dbus-launch, which either leaves a daemon running
# after the test or, where dbus-launch is missing, leaks the buffer of its failed read
# (LeakSanitizer reports it in sanitizer builds).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$displayfile.no-session-bus"
"$@"
