#!/usr/bin/env bash
# Builds the demo game folder: its configuration, its pictures and its game database (the
# script objects assembled from demo/objects/*.qs, one object a file; the file-name table of
# files.txt, the regions of regions.txt and the label texts of texts.txt).
# Usage: demo/build.sh QIRNTOOL GAMEDIR
set -euo pipefail
tool=$(realpath "$1")
game=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$game"
cp "$here/qirn.cfg" "$game/qirn.cfg"
python3 "$here/make_assets.py" "$game"
python3 "$here/make_character.py" "$game"
"$tool" chr build "$game/hero.def" "$game/hero.chr"
bash "$here/sounds.sh" "$game"
db="$game/data.adb"
rm -f "$db"
"$tool" adb create "$db"
"$tool" asm "$here"/objects/*.qs --db "$db" >/dev/null
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# Lines of "name value"; "#" starts a comment line.
while read -r name value; do
  case "$name" in ''|'#'*) continue ;; esac
  printf '%s' "$value" >"$tmp"
  "$tool" adb put "$db" "$name" "$tmp"
done < <(cat "$here/files.txt" "$here/sound_files.txt" "$here/texts.txt")
while read -r name value; do
  case "$name" in ''|'#'*) continue ;; esac
  "$tool" region "$db" "$name" "$value"
done <"$here/regions.txt"
bash "$here/talk/build.sh" "$tool" "$game"
bash "$here/film.sh" "$tool" "$game"
# The old-format screen: a game folder of its own inside this one, started with oldscr.
bash "$here/old/build.sh" "$tool" "$game/old"
