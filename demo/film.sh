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
# The font grid: one -annotate per printable character; the blank keeps its width with one
# pixel just off the key colour.
args=()
for c in $(seq 33 126); do
  ch=$(printf "\\$(printf '%03o' "$c")")
  x=$(( (c % 16) * 10 )); y=$(( (c / 16) * 16 + 12 ))
  args+=(-annotate "+$x+$y" "$ch")
done
convert -size 160x256 xc:black -font DejaVu-Sans-Mono-Bold -pointsize 13 -fill white "${args[@]}" \
  -fill 'rgb(1,1,1)' -draw "point $(( (32 % 16) * 10 + 9 )),$(( (32 / 16) * 16 + 15 ))" \
  -type TrueColor BMP3:"$game/subfont.bmp"
put() {
  printf '%s' "$2" >"$tmp/item"
  "$tool" adb put "$db" "$1" "$tmp/item"
}
put introfilm intro.avi
put subfont subfont.bmp
put introsubs "$(printf '{0}{24}The Ashen Lighthouse\n{25}{44}a QIRN demo|press any key to go on\n')"
