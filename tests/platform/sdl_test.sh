#!/usr/bin/env bash
# The SDL host end to end: its own success path on SDL's offscreen video driver (asked for, so
# it draws but shows nothing), the start refused where there is no display, and the one-instance
# lock file gone when the program has ended.
set -u
fail=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
command -v compare >/dev/null || { echo "skipped: no ImageMagick"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset QIRN_EVENTS QIRN_FRAMES QIRN_LOG QIRN_SHOTS QIRN_SHOT_FRAMES QIRN_DEPTH QIRN_LAYOUT
# SDL's own allocations outlive the program; they are not the engine's.
export ASAN_OPTIONS=detect_leaks=0
export TMPDIR=$work/tmp
mkdir "$TMPDIR" "$work/game"
cd "$work/game"
"$QIRNTOOL" adb create data.adb >/dev/null || { echo "FAILED: the data tool makes no database"; exit 1; }
printf 'qirn.cfg\nvideomode = 640x480x32\n' >qirn.cfg

# 50 frames in a window and full screen: the run ends normally and presents what the headless
# host presents (the start banner over a black screen).
mkdir headless
QIRN_VIDEO=headless QIRN_FRAMES=50 QIRN_SHOTS="$work/game/headless" QIRN_SHOT_FRAMES=10,12,50 "$QIRN" w >/dev/null 2>&1
# 50 frames in a window, 12 full screen.
for run in "w 50" " 12"; do
  window=${run% *}
  frames=${run#* }
  what="SDL offscreen ${window:-full screen}"
  rm -rf sdl && mkdir sdl
  start=$(date +%s%N)
  err=$(QIRN_VIDEO=sdl SDL_VIDEODRIVER=offscreen QIRN_FRAMES=$frames QIRN_SHOTS="$work/game/sdl" \
    QIRN_SHOT_FRAMES=10,$frames QIRN_LOG=sdl.log "$QIRN" $window 2>&1 >/dev/null)
  rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  check "$what: $frames frames end normally" test "$rc" -eq 0
  [ "$rc" -eq 0 ] || echo "$err"
  check "$what: paced at 25 frames a second ($frames frames in $ms ms)" test "$ms" -ge $(( frames * 40 - 100 ))
  check "$what: the run is logged to its end" grep -q "^counter=" sdl.log
  for f in 10 $frames; do
    f=$(printf '%05d' "$f")
    check "$what: frame $f presented as headless" \
      test "$(compare -metric AE "sdl/frame-$f.png" "headless/frame-$f.png" null: 2>&1)" = "0"
  done
done
check "no lock file is left behind" test -z "$(ls "$TMPDIR")"

# No display at all: SDL would fall back to a driver that shows nothing. The start is refused
# at once, saying why and what runs without a display.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER QIRN_VIDEO=sdl QIRN_FRAMES=1000 "$QIRN" 2>&1 >/dev/null)
rc=$?
check "without a display the start fails with status 1" test "$rc" -eq 1
check "it says that no display was found" grep -qF "No display was found" <<<"$err"
check "it names QIRN_VIDEO=headless" grep -qF "QIRN_VIDEO=headless" <<<"$err"
# A driver that cannot start (X11 without a display) is refused at once as well.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY QIRN_VIDEO=sdl SDL_VIDEODRIVER=x11 QIRN_FRAMES=1000 "$QIRN" 2>&1 >/dev/null)
rc=$?
check "an SDL video that cannot start ends with status 1" test "$rc" -eq 1
check "it says so" grep -qF "Cannot start the SDL video" <<<"$err"
# Neither refusal holds the lock: the next start runs.
check "a refused start leaves no lock file" test -z "$(ls "$TMPDIR")"
err=$(QIRN_VIDEO=headless QIRN_FRAMES=3 "$QIRN" 2>&1 >/dev/null)
check "the next start runs" grep -qxF "headless: frames=3" <<<"$err"
check "and leaves no lock file either" test -z "$(ls "$TMPDIR")"

exit $fail
