#!/usr/bin/env bash
# Builds the demo game folder: its configuration, its pictures and its game database (the
# scene's objects assembled from demo/scene.qs, the file-name table and the regions).
# Usage: demo/build.sh QIRNTOOL GAMEDIR
set -euo pipefail
tool=$(realpath "$1")
game=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$game"
cp "$here/qirn.cfg" "$game/qirn.cfg"
python3 "$here/make_assets.py" "$game"
db="$game/data.adb"
rm -f "$db"
"$tool" adb create "$db"
"$tool" asm "$here/scene.qs" --db "$db" >/dev/null
# The file-name table: the names the scripts use, and the files they stand for.
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
while read -r name file; do
  printf '%s' "$file" >"$tmp"
  "$tool" adb put "$db" "$name" "$tmp"
done <<'NAMES'
hallbg hallbg.bmp
lamppic lamp.bmp
chestpic chest.bmp
doorpic door.bmp
rugpic rug.bmp
flagani flag.flc
gardenbg gardenbg.bmp
treepic tree.bmp
mapbg mapbg.bmp
NAMES
"$tool" region "$db" rugtrap "120 400 120 440 280 440 280 400,200 420"
"$tool" region "$db" hallwalk "0 360 0 479 959 479 959 360,480 420"
bash "$here/savegame_assets.sh" "$tool" "$game"
