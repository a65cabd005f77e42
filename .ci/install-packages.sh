#!/usr/bin/env bash
# Installs what is missing from one or more package lists with apt-get.
#   .ci/install-packages.sh LIST...   (default: .ci/packages-build.txt)
# Quick when everything is there: only dpkg is asked.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- "$here/packages-build.txt"
missing=()
for pkg in $("$here/list-packages.sh" "$@"); do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
