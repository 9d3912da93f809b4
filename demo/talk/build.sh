#!/usr/bin/env bash
# Adds the lighthouse scene to the demo game folder: its pictures, font, voices, texts, file
# names and regions (its script objects are among demo/objects/*.qs).
# Usage: demo/talk/build.sh QIRNTOOL GAMEDIR
set -euo pipefail
tool=$(realpath "$1")
game=$2
here=$(cd "$(dirname "$0")" && pwd)
db="$game/data.adb"
items=$(mktemp -d)
trap 'rm -rf "$items"' EXIT
python3 "$here/make_talk.py" "$here/../.." "$game" "$items"
for item in "$items"/*; do
  "$tool" adb put "$db" "$(basename "$item")" "$item"
done
while read -r name value; do
  case "$name" in ''|'#'*) continue ;; esac
  printf '%s' "$value" >"$items/value"
  "$tool" adb put "$db" "$name" "$items/value"
done <<'NAMES'
fontpic font.bmp
lighthousebg lighthouse.bmp
keeperpic keeper.bmp
stairspic stairs.bmp
NAMES
"$tool" region "$db" treehit "10 100 70 100 70 220 10 220,40 160"  # the foot of the trunk
"$tool" region "$db" keeperhit "0 0 40 0 40 100 0 100,20 50"
"$tool" region "$db" stairshit "0 0 80 0 80 60 0 60,40 30"
