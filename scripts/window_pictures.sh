#!/usr/bin/env bash
# Makes the README's pictures of the window (docs/images/window-*.png) from the offscreen
# renderer: the make menu and the Motorola model menu at twice the size. Needs ImageMagick.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" release zorvane_window_pictures
cd "$top"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/zorvane_window_pictures "$work"
mkdir -p docs/images
for picture in window-make-menu window-model-menu; do
  convert "$work/$picture.ppm" -strip "docs/images/$picture.png"
  echo "docs/images/$picture.png"
done
