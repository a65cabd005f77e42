#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window program.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/install-packages.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/tessaly ]; then
  echo "The window program is not built yet; build/bin/tessaly-cli is the command-line program."
  exit 0
fi
exec build/bin/tessaly
