#!/usr/bin/env python3
"""The demo's old-format screen (demo/old: "demo.scr", "regions.adb", "pelun.chr" and a
qirn.cfg with oldscr and optimizedraw on) started headless in full screen at 16 bits (5-6-5).
The start screen is built before the first frame, which clears the dirty rectangles: frames 1
to 3 must still show the whole background with the shelf drawn over it and the character
standing at the file's "charpos" (320, 440), each pixel in the display's own layout, and equal
to what ImageMagick composes from the same picture files and the character's first frame facing
right ("chardir" 4) as the demo's character maker draws it, its opaque box standing with its
bottom centre on the foot point. When the pointer moves, only the pointer changes."""
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo"))
from captures import worst  # noqa: E402
import make_character  # noqa: E402

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
W, H = 640, 480
TOLERANCE = 10  # a 16-bit display keeps 5 or 6 bits of each channel
BANNER = (0, 0, 240, 36)  # the start banner and the old start mode's two status lines
CURSOR = (320, 240, 12, 16)  # the pointer starts at the centre
FOOT = (320, 440)  # "charpos" of demo.scr


def write_standing_figure(path):
    """The character's frame 0 facing right, cut to its opaque box, as a PPM (black is
    transparent); returns where its top-left corner stands on the screen."""
    px = make_character.figure("r", 0)
    w = make_character.W
    opaque = [(i % w, i // w) for i, v in enumerate(px) if v]
    x0, x1 = min(x for x, _ in opaque), max(x for x, _ in opaque)
    y0, y1 = min(y for _, y in opaque), max(y for _, y in opaque)
    bw, bh = x1 - x0 + 1, y1 - y0 + 1
    rgb = bytearray()
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            rgb += bytes(make_character.PALETTE.get(px[y * w + x], (0, 0, 0)))
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (bw, bh) + bytes(rgb))
    return FOOT[0] - bw // 2, FOOT[1] - bh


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
        figure = os.path.join(tmp, "figure.ppm")
        fx, fy = write_standing_figure(figure)
        subprocess.run(["convert", os.path.join(game, "cellarbg.bmp"), "(", os.path.join(game, "shelf.bmp"),
                        "-transparent", "black", ")", "-composite", "(", figure, "-transparent", "black", ")",
                        "-geometry", "+%d+%d" % (fx, fy), "-composite", want], check=True)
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
            print("old start screen: drawn whole from frame 1 with the character at charpos, in the display's layout")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
