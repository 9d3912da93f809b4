#!/usr/bin/env python3
"""The demo's intro on the headless host, started as scripts/demo starts it (first screen
"intro"): the film made by demo/film.sh plays at its own size, centred (its 640x320 frames fill
rows 80 to 399 as ffmpeg decodes them, within a 16-bit display's rounding and dithering), with its own sound
in the output and its first subtitle under it, until a scripted key skips it; then the script
goes on to the hall."""
import os
import re
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

SKIP_FRAME = 30
SHOTS = range(8, 14)  # film ticks: some of them present a frame
TOLERANCE = 16  # 5 and 6 bits a channel on the demo's 16-bit display, and swscale dithers into them


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        out, log, shots = os.path.join(d, "out.wav"), os.path.join(d, "run.log"), os.path.join(d, "shots")
        os.mkdir(shots)
        events = os.path.join(d, "events.txt")
        with open(events, "w") as f:
            f.write("%d key SPACE\n" % SKIP_FRAME)
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="60", QIRN_AUDIO_OUT=out, QIRN_LOG=log,
                   QIRN_EVENTS=events, QIRN_SHOTS=shots, QIRN_SHOT_FRAMES=",".join(map(str, SHOTS)))
        r = subprocess.run([QIRN, "intro"], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures = []
        with open(log, errors="replace") as f:
            text = f.read()
        start, end, hall = text.find("Film start (jpeg=0"), text.find("Film end (frames="), text.find(
            "Loading screen object main")
        if not 0 <= start < end < hall:
            failures.append("film start %d, end %d, hall %d: not in that order" % (start, end, hall))
        m = re.search(r"Film end \(frames=(\d+)", text)
        if m and not 0 < int(m.group(1)) < 60:
            failures.append("the film showed %s frames: the key did not skip it" % m.group(1))
        # The capture against ffmpeg's decoding of the film's frames (the one nearest wins).
        taken = sorted(os.listdir(shots))
        shot = os.path.join(shots, taken[0]) if taken else None
        if not shot:
            failures.append("no capture of frames %d to %d" % (SHOTS[0], SHOTS[-1]))
        else:
            got = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
            box = got[80 * 640 * 3:400 * 640 * 3]
            frames = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(game, "intro.avi"), "-frames:v", "12",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True,
                                    capture_output=True).stdout
            size = 640 * 320 * 3
            best = min(max(abs(a - b) for a, b in zip(box[::97], frames[k * size:(k + 1) * size][::97]))
                       for k in range(len(frames) // size))
            if best > TOLERANCE:
                failures.append("the captured film frame is %d away from ffmpeg's frames" % best)
            # The first subtitle, white in the demo's font, 5 rows under the box.
            band = got[405 * 640 * 3:437 * 640 * 3]
            if max(band) < 200 or max(got[437 * 640 * 3:]) > 40:
                failures.append("no subtitle under the film")
        with open(out, "rb") as f:
            data = f.read()
        values = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])
        if not any(abs(v) > 100 for v in values[:44100 * 2]):
            failures.append("the film's sound is not in the output")
    if failures:
        sys.exit("\n".join(failures))


main()
