#!/usr/bin/env bash
# Builds the demo's old-format screen folder, a game folder of its own: its configuration (with
# oldscr), "demo.scr", the regions of "regions.adb", the character "pelun.chr" (the demo's hero)
# and the pictures (ImageMagick; pure black is transparent).
# Usage: demo/old/build.sh QIRNTOOL OLDDIR
set -euo pipefail
tool=$(realpath "$1")
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
cp "$here/qirn.cfg" "$here/demo.scr" "$dir/"
picture() {  # NAME W H DRAWING...
  local name=$1 w=$2 h=$3
  shift 3
  convert -size "${w}x$h" "$@" -type TrueColor "BMP3:$dir/$name"
}
picture cellarbg.bmp 640 480 xc:'#3a3028' -fill '#5a4a3a' -draw 'rectangle 0,340 639,479' \
  -fill '#1c2838' -draw 'rectangle 420,80 540,180'
# Drawn over the background at the scene's origin: black everywhere but the shelf.
picture shelf.bmp 640 480 xc:black -fill '#806040' -draw 'rectangle 60,200 260,215' \
  -fill '#c0a060' -draw 'rectangle 80,170 110,199' -fill '#a04030' -draw 'rectangle 180,180 200,199'
picture arrow.bmp 12 16 xc:black +antialias -fill '#f8f8f8' -draw 'polygon 0,0 11,11 5,11 0,15'
python3 "$here/../make_character.py" "$dir"
"$tool" chr build "$dir/hero.def" "$dir/pelun.chr"
rm -f "$dir/data.adb" "$dir/regions.adb"
"$tool" adb create "$dir/data.adb"  # the engine opens it; this screen needs nothing in it
"$tool" adb create "$dir/regions.adb"
"$tool" region "$dir/regions.adb" windowhit "420 80 540 80 540 180 420 180,480 130"
"$tool" region "$dir/regions.adb" cellarfloor "0 340 639 340 639 479 0 479,320 440"
