#!/usr/bin/env bash
# Makes the demo's intro film with ffmpeg and puts what it needs into the game database: a
# 640x320 Motion JPEG AVI (a zooming fractal) with ADPCM sound (a chord that fades), its
# subtitles, and the font picture the subtitles are drawn in (DejaVu Sans Mono in a grid of
# 16 x 16 cells of 10 x 16 pixels, white on black, the key colour).
# Usage: demo/film.sh QIRNTOOL GAMEDIR (after the database exists)
set -euo pipefail
tool=$1
game=$2
db="$game/data.adb"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seconds=6
ffmpeg -v error -y -f lavfi -i "mandelbrot=size=640x320:rate=10:end_scale=0.01" \
  -f lavfi -i "aevalsrc=0.25*sin(2*PI*220*t)*exp(-0.25*t)+0.2*sin(2*PI*277.2*t)*exp(-0.3*t)+0.2*sin(2*PI*329.6*t)*exp(-0.35*t):s=22050:d=$seconds" \
  -t "$seconds" -c:v mjpeg -q:v 4 -pix_fmt yuvj420p -c:a adpcm_ms -ac 1 "$game/intro.avi"
# The font grid: one -annotate per printable character. Two dots just off the key colour, at
# the top left and the bottom right of each cell, keep every glyph the cell's full height (so
# descenders stay below the line) and 9 pixels wide at least (so the blank has its width).
args=()
dots=()
for c in $(seq 32 126); do
  x=$(( (c % 16) * 10 )); top=$(( (c / 16) * 16 ))
  dots+=(-draw "point $x,$top" -draw "point $(( x + 8 )),$(( top + 15 ))")
  [ "$c" -eq 32 ] && continue
  ch=$(printf "\\$(printf '%03o' "$c")")
  args+=(-annotate "+$x+$(( top + 12 ))" "$ch")
done
convert -size 160x256 xc:black -font DejaVu-Sans-Mono-Bold -pointsize 13 -fill white "${args[@]}" \
  -fill 'rgb(16,16,16)' "${dots[@]}" -type TrueColor BMP3:"$game/subfont.bmp"
put() {
  printf '%s' "$2" >"$tmp/item"
  "$tool" adb put "$db" "$1" "$tmp/item"
}
put introfilm intro.avi
put subfont subfont.bmp
put introsubs "$(printf '{0}{24}The Ashen Lighthouse\n{25}{44}a QIRN demo|press any key to go on\n')"
