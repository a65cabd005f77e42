#!/usr/bin/env bash
# Renders the PNG icons from tessaly.svg (Debian librsvg2-bin). The window program carries
# them in its resources, since Qt reads no SVG without its SVG image plugin.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 128; do
  rsvg-convert -w "$size" -h "$size" tessaly.svg -o "tessaly-$size.png"
done
