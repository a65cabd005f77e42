#!/usr/bin/env bash
# Prints the package names of the given lists, one a line: comments and blank lines left out.
set -euo pipefail
sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$@"
