#!/usr/bin/env bash
# Builds the demo game folder: its configuration and its game database.
# Usage: demo/build.sh QIRNTOOL GAMEDIR
set -euo pipefail
tool=$(realpath "$1")
game=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$game"
cp "$here/qirn.cfg" "$game/qirn.cfg"
rm -f "$game/data.adb"
"$tool" adb create "$game/data.adb"
