#!/usr/bin/env bash
# Makes the Debian package from the build folder $1, checks what it holds, runs
# tessaly-cli from a copy unpacked with dpkg -x over the workbook fixtures in $2, and
# runs lintian on it (errors fail the test, warnings are printed).
set -euo pipefail
build=$1 fixtures=$2
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "one package expected: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "tessaly_${version}_amd64.deb" ] || fail "package name $(basename "$deb")"
# dpkg-shlibdeps found the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 zlib1g; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg -x "$deb" "$root"
for file in bin/tessaly bin/tessaly-cli share/applications/tessaly.desktop \
    share/icons/hicolor/scalable/apps/tessaly.svg share/icons/hicolor/48x48/apps/tessaly.png \
    share/metainfo/tessaly.metainfo.xml share/man/man1/tessaly.1.gz share/man/man1/tessaly-cli.1.gz \
    share/bash-completion/completions/tessaly-cli share/doc/tessaly/copyright; do
  [ -f "$root/usr/$file" ] || fail "missing /usr/$file"
done

cli=$root/usr/bin/tessaly-cli
export HOME=$work/home
[ "$("$cli" --version)" = "tessaly-cli $version" ] || fail "--version says '$("$cli" --version)'"
help=$("$cli" --help) || fail "--help gave status $?"
[[ $help == *--version* ]] || fail "--help names no --version"
mkdir -p "$work/books/sub"
cp "$fixtures/batch/january.xlsx" "$work/books/一月.xlsx"
cp "$fixtures/batch/february.xlsx" "$work/books/sub/二月.xlsx"
status=0
out=$("$cli" --no-office-check --xlsx --cell A2 --find 一月 --replace 1月 "$work/books" 2>/dev/null) || status=$?
# A folder's workbooks come before its subfolders'.
expected=$(printf '%s\t%s\n%s\t%s' "$work/books/一月.xlsx" "【发现替换】 " \
  "$work/books/sub/二月.xlsx" "【未符合不替换】")
[ "$status" -eq 0 ] && [ "$out" = "$expected" ] || fail "batch gave status $status: $out"
out=$("$cli" --preview --xlsx --cell A2 "$work/books" 2>/dev/null)
[[ $out == *"【 1月数据 】"* ]] || fail "the change is not in the workbook: $out"

lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" || fail "lintian found errors"
echo "lintian: $(grep -c '^W:' "$work/lintian.txt" || true) warnings"
echo "package $(basename "$deb") passed"
