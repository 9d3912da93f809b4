#!/usr/bin/env python3
"""The demo's lighthouse on the headless host: a click on the garden's tree closes the garden
through a curtain and the lighthouse opens through one; its keeper and the player talk through
a dialog script with two voices, in subtitles of a font cut from a picture grid; clicks on the
second line of the choice list pick the second variant, so the voices played skip the first
variant's. The captures show the subtitle centred at (subtitle_x, subtitle_y) and the curtains'
fade levels, worked out here from the font's glyphs and the curtain's 5 percent steps."""
import os
import re
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

W, H = 640, 480
TOLERANCE = 10
INK = (255, 236, 150)  # the subtitle font's colour (demo/talk/make_talk.py)
GARDEN_BG = (128, 192, 240)
LIGHTHOUSE_BG = (0x20, 0x30, 0x48)
SUBTITLE_X, SUBTITLE_Y, LINE = 320, 420, 16
FIRST_LINE = "Welcome to the lighthouse, traveller."
TREE_CLICK = 30
# The tree's handler runs in the frame after the click and starts the closing curtain there:
# in that frame the fade is 5, 20 frames later 100; the lighthouse loads in the frame after the
# curtain ends and opens through the reversed curtain, 95 in its first frame.
CLOSE_START = TREE_CLICK + 1
LOAD = CLOSE_START + 21
SHOTS = {CLOSE_START + 9: ("garden", 50), LOAD + 9: ("lighthouse", 50)}
SUBTITLE_SHOT = LOAD + 30
# Voices in the dialog's numbering: the keeper's keep01.., the hero's hero01..; the choice list
# plays the voice of the block before it again; variant 2 skips hero02 and keep03.
VOICES = ["keep01.ogg", "hero01.ogg", "keep02.ogg", "keep02.ogg", "hero03.ogg", "keep04.ogg"]
CHOICE = (160, 100 + LINE + LINE // 2)  # the list at (scroll + 150, scroll + 100), lines of 16


def glyph_widths():
    """Each glyph's box as the font picture gives it: its set columns, a gap of one, the space 4."""
    text = open(os.path.join(SOURCE, "graphics", "font8x16.cpp")).read()
    bits = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", text[text.index("{") + 1:text.index("};")])]
    widths = {}
    for c in range(256):
        cols = [x for y in range(16) for x in range(8) if bits[16 * c + y] & (0x80 >> x)]
        widths[c] = 4 if c == 32 else (max(cols) + 2 if cols else 0)
    return widths


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def near(p, q):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(p, q))


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        events = ["%d move 440 330" % (TREE_CLICK - 2), "%d click left 440 330" % TREE_CLICK]
        for frame in range(LOAD + 60, LOAD + 600, 8):
            events += ["%d move %d %d" % ((frame - 2,) + CHOICE), "%d click left %d %d" % ((frame,) + CHOICE)]
        with open(os.path.join(d, "events"), "w") as f:
            f.write("\n".join(events) + "\n")
        shots = os.path.join(d, "shots")
        os.mkdir(shots)
        log = os.path.join(d, "run.log")
        frames = sorted(list(SHOTS) + [SUBTITLE_SHOT])
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES=str(LOAD + 620), QIRN_SHOTS=shots, QIRN_DEPTH="16",
                   QIRN_SHOT_FRAMES=",".join(map(str, frames)), QIRN_LOG=log, QIRN_EVENTS=os.path.join(d, "events"))
        r = subprocess.run([QIRN, "garden"], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures = []
        with open(log, errors="replace") as f:
            voices = [m.group(1) for m in re.finditer(r"sample (\S+) load: 0", f.read())]
        if voices != VOICES:
            failures.append("voices %s, expected %s" % (voices, VOICES))
        for frame, (what, fade) in sorted(SHOTS.items()):
            path = os.path.join(shots, "frame-%05d.png" % frame)
            if not os.path.exists(path):
                failures.append("frame %d was not captured" % frame)
                continue
            pixel = tuple(rgb(path)[(5 * W + 600) * 3:(5 * W + 600) * 3 + 3])
            background = GARDEN_BG if what == "garden" else LIGHTHOUSE_BG
            want = tuple(c * (100 - fade) // 100 for c in background)
            if not near(pixel, want):
                failures.append("frame %d (%s at fade %d): pixel 600,5 is %s, expected %s" % (frame, what, fade, pixel,
                                                                                            want))
        path = os.path.join(shots, "frame-%05d.png" % SUBTITLE_SHOT)
        if os.path.exists(path):
            widths = glyph_widths()
            width = sum(widths[ord(c)] for c in FIRST_LINE)
            left, top = SUBTITLE_X - width // 2, SUBTITLE_Y
            image = rgb(path)
            inked = [(i // 3 % W, i // 3 // W) for i in range(0, W * H * 3, 3) if near(image[i:i + 3], INK)]
            if not inked:
                failures.append("frame %d: no subtitle shown" % SUBTITLE_SHOT)
            else:
                outside = [p for p in inked if not (left <= p[0] < left + width and top <= p[1] < top + LINE)]
                if outside:
                    failures.append("frame %d: subtitle pixel %s outside its box %s" %
                                    (SUBTITLE_SHOT, outside[0], (left, top, width, LINE)))
                xs = [p[0] for p in inked]
                if min(xs) > left + 8 or max(xs) < left + width - 8:
                    failures.append("frame %d: the subtitle spans %d..%d, not the box %d..%d" %
                                    (SUBTITLE_SHOT, min(xs), max(xs), left, left + width - 1))
        else:
            failures.append("frame %d was not captured" % SUBTITLE_SHOT)
        if failures:
            sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
