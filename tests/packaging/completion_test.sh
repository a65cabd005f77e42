#!/usr/bin/env bash
# Completes tessaly-cli command lines with the completion file $1 as bash would, and
# checks the offers: every option the program $2 names in its help, cells, folders, files.
set -uo pipefail
export LC_COLLATE=C
completion=$1 cli=$2
[ -f /usr/share/bash-completion/bash_completion ] || { echo "bash-completion missing: skipped"; exit 77; }
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
# Outside a real completion compopt has nothing to set.
compopt() { :; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/报表/二季度" "$work/backups"
touch "$work/报表/一月.xls" "$work/替换表.txt"
cd "$work" || exit 1
failures=0

# Offers for the command line given, the word under the cursor last.
offers() {
  COMP_WORDS=(tessaly-cli "$@")
  COMP_CWORD=$(($# ))
  COMP_LINE="tessaly-cli $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tessaly_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' 
}
expect() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: tessaly-cli $*<TAB> offers '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

expect "$("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u | paste -sd ' ')" --
expect "--backup --backup-dir" --ba
expect "--version" --vers
expect "B1 B2 B3 B4 B5 B6 B7 B8 B9" --cell b
expect "" --find ""
expect "backups 报表" --backup-dir ""
expect "报表/二季度" --cell A2 --clear-all 报表/
expect "替换表.txt" --pairs 替
expect "" --sheet ""
expect "backups 报表 替换表.txt" --undo ""
[ "$failures" -eq 0 ] && echo "completion offers as expected"
exit $((failures > 0))
