#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the two programs
# into build/, and starts the window program.
set -euo pipefail
cd "$(dirname "$0")"
./.ci/install-packages.sh .ci/packages-build.txt
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The programs and the compressed man pages and changelog the package holds.
cmake --build build -j "$(nproc)" --target tessaly tessaly-cli tessaly_packaging_files
exec build/bin/tessaly
