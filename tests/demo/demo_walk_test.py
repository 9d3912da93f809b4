#!/usr/bin/env python3
"""The demo's player character on the headless host: clicks on the hall's floor walk it there,
round the chest that stands in the walk region, smaller toward the back wall; the view follows
it along the wide hall; a click on the archway at the far end walks it out, and the garden comes
next with the character in it. The character and the door are found in the captures by their
colours (no other picture has them); the view's scroll is where the door is seen."""
import os
import re
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

W, H = 640, 480
CHARACTER = ["#e8a878", "#e02090", "#402010"]
DOOR, DOOR_X = "#602020", 470  # the locked door's colour and its place in the hall
GARDEN = "#2c7030"
CHEST_HOLE = (250, 362, 370, 398)  # the hole of the walk region under the chest (scene)
EVENTS = """
10 move 200 372
12 click left 200 372
70 move 600 440
72 click left 600 440
200 move 630 470
202 click left 630 470
290 move 610 320
292 click left 610 320
"""
SHOTS = list(range(14, 380, 12))


def boxes(shot, groups):
    """For each group of colours, the box (x, y, w, h) of its pixels in a capture, or None; one
    ImageMagick run a capture."""
    mark = "#010203"  # a colour no picture has
    args = [shot, "-write", "mpr:s", "+delete"]
    for colours in groups:
        args += ["(", "mpr:s", "-fuzz", "2%", "-fill", mark]
        for c in colours:
            args += ["-opaque", c]
        args += ["-fuzz", "0", "-fill", "black", "+opaque", mark, "-fill", "white", "-opaque", mark,
                 "-format", "%@;", "-write", "info:-", "+delete", ")"]
    out = subprocess.run(["convert"] + args + ["null:"], capture_output=True, text=True).stdout
    found = []
    for part in out.split(";")[:len(groups)]:
        m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", part)
        found.append(tuple(map(int, (m.group(3), m.group(4), m.group(1), m.group(2))))
                     if m and m.group(1) != "0" else None)
    return found


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        shots = os.path.join(d, "shots")
        os.mkdir(shots)
        with open(os.path.join(d, "events"), "w") as f:
            f.write(EVENTS)
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES=str(SHOTS[-1]), QIRN_SHOTS=shots, QIRN_DEPTH="16",
                   QIRN_SHOT_FRAMES=",".join(map(str, SHOTS)), QIRN_EVENTS=os.path.join(d, "events"),
                   QIRN_LOG=os.path.join(d, "run.log"))
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures, seen = [], []
        for frame in SHOTS:
            shot = os.path.join(shots, "frame-%05d.png" % frame)
            figure, door, garden = boxes(shot, [CHARACTER, [DOOR], [GARDEN]])
            scroll = DOOR_X - door[0] if door and door[0] > 0 else None
            seen.append((frame, figure, scroll, garden is not None))
        hall = [s for s in seen if not s[3]]
        # Smaller toward the back wall: near the wall's foot the figure is shorter than at the front.
        heights = [f[3] for _, f, _, _ in hall if f]
        if not heights or min(heights) > 58 or max(heights) < 64:
            failures.append("no perspective: heights %s" % sorted(set(heights)))
        # Round the chest: the foot point (bottom centre, in the scene) never enters its hole.
        for frame, f, scroll, _ in hall:
            if f and scroll is not None:
                fx, fy = f[0] + f[2] // 2 + scroll, f[1] + f[3]
                if CHEST_HOLE[0] + 2 < fx < CHEST_HOLE[2] - 2 and CHEST_HOLE[1] + 2 < fy < CHEST_HOLE[3] - 2:
                    failures.append("frame %d: the foot %d,%d is under the chest" % (frame, fx, fy))
        passed = [f for _, f, scroll, _ in hall if f and scroll is not None and
                  CHEST_HOLE[0] < f[0] + scroll < CHEST_HOLE[2]]
        if not passed:
            failures.append("the character never passed the chest")
        # The view follows it to the hall's right end (960 - 640).
        scrolls = [s for _, _, s, _ in hall if s is not None]
        if not scrolls or scrolls[0] != 0 or max(scrolls) != 320 or scrolls != sorted(scrolls):
            failures.append("the view did not follow the walk to the right end: %s" % scrolls)
        # Out through the archway: the garden comes with the character at its entry point.
        gardens = [s for s in seen if s[3]]
        if not gardens:
            failures.append("the garden never came")
        elif not gardens[-1][1] or abs(gardens[-1][1][0] + gardens[-1][1][2] // 2 - 300) > 2:
            failures.append("the character is not at the garden's entry: %s" % (gardens[-1][1],))
        if failures:
            sys.exit("\n".join(failures) + "\n" + "\n".join(map(str, seen)))
    print("ok")


if __name__ == "__main__":
    main()
