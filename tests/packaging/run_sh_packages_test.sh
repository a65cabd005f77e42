#!/usr/bin/env bash
# What ./run.sh would install on a machine that has no package yet: apt-get simulates
# installing the build list against an empty package database. The test tools (the office
# suites the oracles use, clang, the test frameworks) must not come with it, while the
# same simulation of both lists does bring them. Skipped without apt's package lists.
set -euo pipefail
ci=$1
command -v apt-get >/dev/null || { echo "no apt-get: skipped"; exit 77; }
compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || { echo "no apt package lists: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/status"

# The names of the packages apt-get would install for the given lists.
simulate() {
  # shellcheck disable=SC2046
  apt-get -s -o Dir::State::status="$work/status" install --no-install-recommends \
    $("$ci/list-packages.sh" "$@") | sed -n 's/^Inst \([^ ]*\) .*/\1/p'
}
test_tools='^(libreoffice.*|gnumeric|clang-14|libgtest-dev|lintian|xvfb|python3-openpyxl)$'

simulate "$ci/packages-build.txt" >"$work/run.txt"
simulate "$ci/packages-build.txt" "$ci/packages-test.txt" >"$work/test.txt"
echo "./run.sh would install $(wc -l <"$work/run.txt") packages, ./test.sh $(wc -l <"$work/test.txt")"
grep -q '^qt6-base-dev$' "$work/run.txt" || { echo "FAIL: the build list brings no Qt"; exit 1; }
if grep -E "$test_tools" "$work/run.txt"; then
  echo "FAIL: ./run.sh would install the test tools above"
  exit 1
fi
[ "$(grep -cE "$test_tools" "$work/test.txt")" -ge 7 ] || { echo "FAIL: ./test.sh lacks test tools"; exit 1; }
echo "./run.sh installs no test tool"
