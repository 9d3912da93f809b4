#!/usr/bin/env python3
"""The demo's shore, started headless as the first screen and played to the game's end with
scripted input: rain falls over the sea; the stick and the hook are picked up; in the inventory
the hook is taken onto the cursor and used on the stick, which makes the rod; the rod is taken
and used on the sea, which brings up the bottle and tells the closing words in the demo's own
font. Captures after each step are compared with what ImageMagick composes from the same
picture files at the places the scripts and the inventory's grid give; the user actions are
checked in the log."""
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
RAIN = (0, 0, 640, 300)  # the rain area (the object's attributes)
LABEL = (0, H - 18, W, 18)  # where labels and told texts go
BANNER = (0, 0, 160, 34)
INK = (255, 236, 150)  # the demo font's glyph colour (demo/talk/make_talk.py)

# Every screen load opens through a curtain of 21 frames that takes no input: the shore from
# frame 1, the inventory from frame 40.
EVENTS = """
26 move 150 405
28 click right 150 405
32 move 488 430
34 click right 488 430
38 move 2 2
40 click left 2 2
66 move 495 418
68 click right 495 418
76 move 583 418
78 click right 583 418
86 click right 583 418
94 key I
100 move 320 230
102 click right 320 230
140 key ESCAPE
"""
ACTIONS = ["floorstick.use", "floorhook.use", "stick.with hook", "sea.with rod"]


def cell(slot, w, h):
    """Where the inventory shows an item of w x h: centred in the 70 x 71 box of its cell."""
    col, row = slot % 7, slot // 7
    return 88 * col + 20 + (70 - w) // 2, 89 * row + 27 + (71 - h) // 2


def box_around(x, y, r=36):
    return (x - r, y - r, 2 * r, 2 * r)


SHORE = [("stick.bmp", 120, 400), ("hook.bmp", 480, 420), ("path.bmp", 0, 300)]
# frame: (what, background, objects, boxes left out)
SHOTS = {
    24: ("the shore in the rain", "shorebg.bmp", SHORE, (RAIN, LABEL, BANNER, box_around(320, 240))),
    30: ("the stick picked up", "shorebg.bmp", SHORE[1:], (RAIN, LABEL, box_around(150, 405))),
    36: ("the hook picked up", "shorebg.bmp", SHORE[2:], (RAIN, LABEL, box_around(488, 430))),
    64: ("the inventory: coin, hook, stick", "invbg.bmp",
         [("coin.bmp",) + cell(17, 24, 24), ("hook.bmp",) + cell(33, 16, 20), ("stick.bmp",) + cell(34, 60, 10)],
         (box_around(2, 2, 20),)),
    84: ("the hook used on the stick: the rod", "invbg.bmp",
         [("coin.bmp",) + cell(17, 24, 24), ("rod.bmp",) + cell(34, 64, 24)], (box_around(583, 418, 12),)),
    98: ("back at the shore, the rod held", "shorebg.bmp", SHORE[2:], (RAIN, LABEL, box_around(583, 418))),
    120: ("the rod used on the sea: the bottle", "shorebg.bmp", SHORE[2:] + [("bottle.bmp", 300, 330)],
          (RAIN, (0, 380, 640, 100), box_around(320, 230))),
}


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def compose(game, background, objects, out):
    args = ["convert", os.path.join(game, background)]
    for name, x, y in objects:
        args += ["(", os.path.join(game, name), "-transparent", "black", ")", "-geometry", "+%d+%d" % (x, y),
                 "-composite"]
    subprocess.run(args + [out], check=True)


def count(pixels, area, test):
    ax, ay, aw, ah = area
    n = 0
    for y in range(ay, ay + ah):
        for x in range(ax, ax + aw):
            i = 3 * (y * W + x)
            n += test(pixels[i:i + 3])
    return n


def main():
    for tool in ("convert", "sox", "oggenc", "ffmpeg"):
        if not shutil.which(tool):
            print("skipped: %s is missing" % tool)
            return 77
    with tempfile.TemporaryDirectory() as tmp:
        game = os.path.join(tmp, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       stdout=subprocess.DEVNULL)
        shots = os.path.join(tmp, "shots")
        os.mkdir(shots)
        events = os.path.join(tmp, "events")
        with open(events, "w") as f:
            f.write(EVENTS)
        log = os.path.join(tmp, "log")
        frames = sorted(SHOTS) + [25]
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="160", QIRN_SHOTS=shots, QIRN_EVENTS=events,
                   QIRN_SHOT_FRAMES=",".join(map(str, frames)), QIRN_LOG=log)
        run = subprocess.run([QIRN, "shore"], cwd=game, env=env, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            print("qirn failed (%d): %s %s" % (run.returncode, run.stdout, run.stderr))
            return 1
        failures = 0
        captured = {}
        for frame, (what, background, objects, skip) in sorted(SHOTS.items()):
            want = os.path.join(tmp, "want-%d.png" % frame)
            compose(game, background, objects, want)
            shot = os.path.join(shots, "frame-%05d.png" % frame)
            captured[frame] = rgb(shot)
            most, where = worst(shot, want, skip)
            if most > TOLERANCE:
                print("frame %d (%s) differs by %d at %s" % (frame, what, most, where))
                failures += 1
        # Rain: drops brighten the sky and the sea, and they move from frame to frame.
        bg = rgb(os.path.join(game, "shorebg.bmp"))
        sky = (0, 40, 640, 100)
        drops = 0
        ax, ay, aw, ah = sky
        for y in range(ay, ay + ah):
            for x in range(ax, ax + aw):
                i = 3 * (y * W + x)
                if captured[24][i] > bg[i] + 8 or captured[24][i + 1] > bg[i + 1] + 8:
                    drops += 1
        if drops < 200:
            print("too few rain drops in the sky: %d pixels" % drops)
            failures += 1
        moved, _ = worst(os.path.join(shots, "frame-00024.png"), os.path.join(shots, "frame-00025.png"),
                         ((0, 300, 640, 180),))
        if moved <= TOLERANCE:
            print("the rain did not move between frames 24 and 25")
            failures += 1
        # The rod on the cursor at the shore: its wood colour under the pointer.
        wood = count(captured[98], box_around(583, 418), lambda p: abs(p[0] - 0x8a) < 10 and abs(p[1] - 0x60) < 10)
        if wood < 100:
            print("the rod is not on the cursor (%d pixels of its wood)" % wood)
            failures += 1
        # The closing words in the demo's font: its glyph colour at the bottom of the screen.
        ink = count(captured[120], (0, 380, 640, 100),
                    lambda p: all(abs(p[k] - INK[k]) < 12 for k in range(3)))
        if ink < 300:
            print("the closing words are not told in the demo's font (%d pixels of its ink)" % ink)
            failures += 1
        with open(log, encoding="latin-1") as f:
            done = [line.split()[1] + (" " + line.split()[2] if line.split()[1].endswith(".with") else "")
                    for line in f if line.startswith("ua: ")]
        if done != ACTIONS:
            print("user actions %s, expected %s" % (done, ACTIONS))
            failures += 1
        if failures == 0:
            print("shore: rain, the stick and the hook combined into the rod, the bottle and the last words")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
