#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh              build into build/ and run the suite
#   ./test.sh --sanitize   build into build-sanitize/ with AddressSanitizer and UBSan and run the suite,
#                          then the batch and engine tests built with ThreadSanitizer in build-tsan/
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
# Every C++ file formatted as .clang-format says (TESSALY_CHECK_FORMAT=0 skips it).
if [ "${TESSALY_CHECK_FORMAT:-1}" = 1 ]; then ./.ci/check-format.sh; fi
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALY_TESTS=ON -DTESSALY_SANITIZE="$sanitize" -DTESSALY_WERROR="$werror" >/dev/null
cmake --build "$builddir" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
(cd "$builddir" && ctest --output-on-failure -j "$(nproc)" --timeout 600)
[ "$sanitize" = ON ] || exit 0

# The workers of a parallel run share the batch and the engines; their tests run once
# more under ThreadSanitizer (the oracle tests, which only start other programs, are left out).
tsan_tests=(batch_tests tessaly_xls_tests tessaly_xlsx_tests workbook_core_tests workbook_cross_engine_tests)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALY_TSAN=ON -DTESSALY_WERROR="$werror" >/dev/null
cmake --build build-tsan -j "$(nproc)" --target "${tsan_tests[@]}"
mkdir -p build-tsan/Testing
pids=()
for test in "${tsan_tests[@]}"; do
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1" "bin/$test" --gtest_filter='-*Oracle*' \
    >"Testing/$test.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!tsan_tests[@]}"; do
  if wait "${pids[$i]}"; then
    echo "ThreadSanitizer: ${tsan_tests[$i]} passed"
  else
    echo "ThreadSanitizer: ${tsan_tests[$i]} FAILED (build-tsan/Testing/${tsan_tests[$i]}.log):"
    tail -n 60 "build-tsan/Testing/${tsan_tests[$i]}.log"
    failed=1
  fi
done
exit "$failed"
