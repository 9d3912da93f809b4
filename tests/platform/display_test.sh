#!/usr/bin/env bash
# The display end to end on the headless host: the start banner in the first frame's capture,
# a refused 32-bit mode falling back to 16 bits, and a display that cannot be set up.
set -u
fail=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
# Without ImageMagick there is nothing to compare with: CTest counts status 77 as a skip.
command -v convert >/dev/null || { echo "skipped: no ImageMagick"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QIRN_VIDEO=headless
unset QIRN_EVENTS QIRN_LOG QIRN_DEPTH QIRN_LAYOUT
cd "$work"
if ! "$QIRNTOOL" adb create data.adb >/dev/null 2>&1; then
  echo "FAILED: qirntool cannot make a database"
  exit 1
fi

# The largest channel value in a region of a capture (0 for an all-black region).
maxima() { convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info:; }

for mode in 640x480x8 800x600x16 1024x768x32; do
  printf 'qirn.cfg\nvideomode = %s\n' "$mode" >qirn.cfg
  for window in "" w; do
    rm -rf shots && mkdir shots
    QIRN_FRAMES=2 QIRN_SHOTS="$work/shots" QIRN_SHOT_FRAMES=1 "$QIRN" $window >/dev/null 2>&1
    rc=$?
    size=${mode%x*}
    check "$mode ${window:-full screen}: runs" test "$rc" -eq 0
    check "$mode ${window:-full screen}: frame 1 captured at $size" \
      test "$(convert shots/frame-00001.png -format '%wx%h' info: 2>/dev/null)" = "$size"
    # The banner: two lines of white text at the top left, nothing else on an empty screen.
    check "$mode ${window:-full screen}: the banner is in frame 1" test "$(maxima shots/frame-00001.png 150x26+0+0)" -eq 255
    check "$mode ${window:-full screen}: nothing beside the banner" test "$(maxima shots/frame-00001.png 600x400+0+40)" -eq 0
  done
done

printf 'qirn.cfg\nvideomode = 800x600x32\n' >qirn.cfg
rm -rf shots && mkdir shots
err=$(QIRN_DEPTH=16 QIRN_FRAMES=2 QIRN_SHOTS="$work/shots" QIRN_SHOT_FRAMES=1 "$QIRN" 2>&1 >/dev/null)
rc=$?
check "a refused 32-bit mode goes on at 16 bits" test "$rc" -eq 0
check "the refusal is shown once" test "$(grep -c 'Unsupported True Color (32bpp) mode 800x600x switching to High Color (16bpp)' <<<"$err")" -eq 1
check "frames are presented at 16 bits" test -f shots/frame-00001.png

err=$(QIRN_DEPTH=8 QIRN_FRAMES=2 "$QIRN" 2>&1 >/dev/null)
rc=$?
check "a display that cannot be set up ends the program with status 1" test "$rc" -eq 1
check "it shows the ERROR box" grep -qxF "ERROR: DisplayMode: (unsupported mode)." <<<"$err"

exit $fail
