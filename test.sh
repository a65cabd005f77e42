#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh              build into build/ and run the suite
#   ./test.sh --sanitize   build into build-sanitize/ with AddressSanitizer and UBSan and run the suite
set -euo pipefail
cd "$(dirname "$0")"
sanitize=OFF
builddir=build
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=ON; builddir=build-sanitize ;;
    *) echo "usage: ./test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
./.ci/install-packages.sh .ci/packages-build.txt .ci/packages-test.txt
# The formatting check; on (default 1) once the tree has been formatted in one commit.
[ "${TESSALY_CHECK_FORMAT:-0}" = 1 ] && ./.ci/check-format.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALY_TESTS=ON -DTESSALY_SANITIZE="$sanitize" -DTESSALY_WERROR="$werror" >/dev/null
cmake --build "$builddir" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$builddir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
