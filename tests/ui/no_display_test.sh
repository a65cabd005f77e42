#!/usr/bin/env bash
# The window program $1 started where no display answers: one line on stderr that says
# what is needed and that tessaly-cli runs without it, and exit status 2 (not Qt's abort).
# Where a display answers (an Xvfb through the script $2), it starts and keeps running.
set -uo pipefail
program=$1 under_xvfb=$2
failures=0
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT

# Runs the program with the environment given after the case's name.
check() {
  local name=$1
  shift
  local err status
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" "$@" \
        timeout 20 "$program" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 2 ] || [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ] ||
     [[ $err != *"graphical session"* ]] || [[ $err != *"tessaly-cli"* ]]; then
    echo "FAIL ($name): status $status, stderr: $err"
    failures=$((failures + 1))
  fi
}

check "neither variable set"
check "an X display no server holds" DISPLAY=:4093
check "a Wayland socket that is missing" WAYLAND_DISPLAY=wayland-none
check "both unreachable, the xcb platform asked for" DISPLAY=:4093 QT_QPA_PLATFORM=xcb
# A run directory of its own: the program reads its settings file beside it.
mkdir -p "$runtime/bin"
cp "$program" "$runtime/bin/tessaly"
"$under_xvfb" timeout 3 "$runtime/bin/tessaly" >/dev/null 2>&1
status=$?
if [ "$status" -ne 124 ] && [ "$status" -ne 77 ]; then
  echo "FAIL (a display that answers): status $status, not still running after 3 s"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "no display: one line and status 2 in every case"
exit $((failures > 0))
