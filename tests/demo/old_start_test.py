#!/usr/bin/env python3
"""The demo's old-format screen (demo/old: "demo.scr", "regions.adb", "pelun.chr" and a
qirn.cfg with oldscr and optimizedraw on) started headless in full screen at 16 bits (5-6-5).
The start screen is built before the first frame, which clears the dirty rectangles: frames 1
to 3 must still show the whole background with the shelf drawn over it, each pixel in the
display's own layout, and equal to what ImageMagick composes from the same picture files. When the
pointer moves, only the pointer changes."""
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from captures import worst  # noqa: E402

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
W, H = 640, 480
TOLERANCE = 10  # a 16-bit display keeps 5 or 6 bits of each channel
BANNER = (0, 0, 240, 36)  # the start banner and the old start mode's two status lines
CURSOR = (320, 240, 12, 16)  # the pointer starts at the centre


def main():
    for tool in ("convert", "sox", "oggenc"):
        if not shutil.which(tool):
            print("skipped: %s is missing" % tool)
            return 77
    with tempfile.TemporaryDirectory() as tmp:
        game = os.path.join(tmp, "old")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "old", "build.sh"), QIRNTOOL, game], check=True,
                       stdout=subprocess.DEVNULL)
        shots = os.path.join(tmp, "shots")
        os.mkdir(shots)
        events = os.path.join(tmp, "events")
        with open(events, "w") as f:
            f.write("4 move 480 130\n")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="6", QIRN_SHOTS=shots, QIRN_EVENTS=events,
                   QIRN_SHOT_FRAMES="1,2,3,6", QIRN_LOG=os.path.join(tmp, "log"))
        run = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            print("qirn failed (%d): %s %s" % (run.returncode, run.stdout, run.stderr))
            return 1
        want = os.path.join(tmp, "want.png")
        subprocess.run(["convert", os.path.join(game, "cellarbg.bmp"), "(", os.path.join(game, "shelf.bmp"),
                        "-transparent", "black", ")", "-composite", want], check=True)
        failures = 0
        for frame in (1, 2, 3):
            most, where = worst(os.path.join(shots, "frame-%05d.png" % frame), want, (BANNER, CURSOR))
            if most > TOLERANCE:
                print("frame %d differs from the start screen by %d at %s" % (frame, most, where))
                failures += 1
        # The pointer moved: only it changes (drawn where it was, and where it is now).
        most, where = worst(os.path.join(shots, "frame-00006.png"), want, (BANNER, (480, 130, 12, 16)))
        if most > TOLERANCE:
            print("after the pointer moved the screen differs by %d at %s" % (most, where))
            failures += 1
        if failures == 0:
            print("old start screen: drawn whole from frame 1, in the display's layout")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
