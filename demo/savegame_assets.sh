#!/usr/bin/env bash
# The save and load menus of the demo game: their pictures (ImageMagick), their objects
# (demo/savegame.qs), their file names and the slot's click region, added to GAMEDIR/data.adb.
# Usage: demo/savegame_assets.sh QIRNTOOL GAMEDIR
set -euo pipefail
tool=$1
game=$2
here=$(cd "$(dirname "$0")" && pwd)
db="$game/data.adb"
# No pure black: it is the transparent colour.
convert -size 640x480 xc:'#203048' -fill '#405878' -draw 'rectangle 100,80 540,400' BMP3:"$game/menubg.bmp"
convert -size 400x16 xc:'#102030' BMP3:"$game/namepic.bmp"
convert -size 160x120 xc:'#506070' BMP3:"$game/slotpic.bmp"
"$tool" asm "$here/savegame.qs" --db "$db" >/dev/null
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
while read -r name file; do
  printf '%s' "$file" >"$tmp"
  "$tool" adb put "$db" "$name" "$tmp"
done <<'NAMES'
menubg menubg.bmp
namepic namepic.bmp
slotpic slotpic.bmp
NAMES
"$tool" region "$db" slotbox "240 120 400 120 400 240 240 240,320 180"
