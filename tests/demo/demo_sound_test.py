#!/usr/bin/env python3
"""The demo game's sounds on the headless host: the background music starts in the hall and
plays on through the garden and the map (it loops and survives every screen change), the
hall's drops of water join it there, and the footstep samples load into their sound group.
The captured output (QIRN_AUDIO_OUT) is read as a WAV file and measured in windows of 0.1 s."""
import os
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

WINDOW = 4410 * 2  # values in 0.1 s of stereo
# The first screen opens through a curtain that brings the music up from 5 percent over 20
# frames of 40 ms: loudness is measured after it.
CURTAIN_VALUES = 2 * 44100 * 21 * 40 // 1000


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        out, log = os.path.join(d, "out.wav"), os.path.join(d, "run.log")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="150", QIRN_AUDIO_OUT=out, QIRN_LOG=log)
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures = []
        with open(log, errors="replace") as f:
            text = f.read()
        for line in ("Loading sample musicsnd(music.ogg) :0", "Loading sample dripsnd(drip.wav) :0",
                     "Loading sample step1.wav :0", "Loading sample step3.wav :0"):
            if line not in text:
                failures.append("the log lacks %r" % line)
        with open(out, "rb") as f:
            data = f.read()
        values = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])
        # 150 frames are 6 s of sound.
        if len(values) < 2 * 44100 * 59 // 10:
            failures.append("only %.2f s of output" % (len(values) / 88200))
        first = next((i for i, v in enumerate(values) if v), None)
        if first is None or first > 2 * 44100:
            failures.append("the music does not start within the first second")
        else:
            start = max(first, CURTAIN_VALUES)
            windows = [values[i:i + WINDOW] for i in range(start, len(values) - WINDOW, WINDOW)]
            quiet = [k for k, w in enumerate(windows) if max(abs(v) for v in w) < 500]
            if quiet:
                failures.append("silent windows of 0.1 s after the music started: %s" % quiet[:10])
        if failures:
            sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
