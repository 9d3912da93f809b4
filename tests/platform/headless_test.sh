#!/usr/bin/env bash
# The program end to end on the headless host: a missing database, paced frames on the virtual
# clock, and scripted input ending the run.
set -u
fail=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QIRN_VIDEO=headless
unset QIRN_EVENTS QIRN_FRAMES QIRN_LOG QIRN_SHOTS

# An empty folder: the database is missing.
mkdir "$work/empty"
out=$(cd "$work/empty" && "$QIRN" 2>/dev/null)
rc=$?
check "missing data.adb exits with status 1" test "$rc" -eq 1
check "missing data.adb is reported on standard output" grep -qxF "Cannot open file data.adb." <<<"$out"

# A folder with a database made by the data tool.
mkdir "$work/game"
if ! (cd "$work/game" && "$QIRNTOOL" adb create data.adb >/dev/null 2>&1) || [ ! -f "$work/game/data.adb" ]; then
  echo "FAILED: qirntool cannot make a database"
  exit 1
fi

# 250 paced frames: the virtual clock moves 250 periods of a 25th of a second (10 s) while
# the run itself takes a fraction of that.
start=$(date +%s%N)
err=$(cd "$work/game" && QIRN_FRAMES=250 QIRN_LOG=run.log "$QIRN" 2>&1 >/dev/null)
rc=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "QIRN_FRAMES=250 ends normally" test "$rc" -eq 0
check "250 frames ran" grep -qxF "headless: frames=250" <<<"$err"
counter=$(sed -n 's/^counter=\([0-9]*\), freq=\([0-9]*\)$/\1 \2/p' "$work/game/run.log")
if [ -n "$counter" ]; then
  read -r c f <<<"$counter"
  # The clock starts one second in; 250 frames wait at least 249 full periods.
  check "the virtual clock advanced by the paced frames" test $(( (c - f) * 25 / f )) -ge 249
fi
check "ten virtual seconds of frames ran in less wall time ($elapsed_ms ms)" test "$elapsed_ms" -lt 10000

# ESCAPE pressed before frame 30 ends the run at frame 30.
printf '# quit at frame 30\n30 key ESCAPE\n' >"$work/game/quit.events"
err=$(cd "$work/game" && QIRN_FRAMES=1000 QIRN_EVENTS=quit.events "$QIRN" 2>&1 >/dev/null)
rc=$?
check "ESCAPE ends normally" test "$rc" -eq 0
check "ESCAPE at frame 30 ends the run at frame 30" grep -qxF "headless: frames=30" <<<"$err"

# A close request (the window's close box) before frame 40 ends the run after frame 39; the
# game waits while its window is minimised, and input goes on arriving meanwhile.
printf '10 minimise\n20 restore\n40 close\n' >"$work/game/close.events"
err=$(cd "$work/game" && QIRN_FRAMES=1000 QIRN_EVENTS=close.events "$QIRN" 2>&1 >/dev/null)
rc=$?
check "a close request ends normally" test "$rc" -eq 0
check "a close request before frame 40 ends the run after frame 39" grep -qxF "headless: frames=39" <<<"$err"

# An events file that is not there ends the start at once: status 1, saying which file, no
# frame run.
err=$(cd "$work/game" && QIRN_FRAMES=1000 QIRN_EVENTS=no-such.events "$QIRN" 2>&1 >/dev/null)
rc=$?
check "a missing events file exits with status 1" test "$rc" -eq 1
check "a missing events file is named" grep -qF "headless: cannot open the events file no-such.events" <<<"$err"
check "a missing events file runs no frame" test -z "$(grep -F 'frames=' <<<"$err")"

# A click outside the 640x480 display is delivered and warned about with its line.
printf '# clicks\n5 click left 700 100\n8 click right 639 479\n12 click left -1 20\n' >"$work/game/out.events"
err=$(cd "$work/game" && QIRN_FRAMES=20 QIRN_EVENTS=out.events "$QIRN" 2>&1 >/dev/null)
rc=$?
check "clicks outside the display still end normally" test "$rc" -eq 0
check "the click right of the display is warned about with its line" \
  grep -qxF "headless: out.events:2: warning: the click at (700, 100) is outside the 640x480 display" <<<"$err"
check "the click left of the display is warned about with its line" \
  grep -qF "out.events:4: warning: the click at (-1, 20)" <<<"$err"
check "the click on the last pixel is no warning" test -z "$(grep -F 'out.events:3' <<<"$err")"

exit $fail
