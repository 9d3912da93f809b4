#!/usr/bin/env python3
"""The demo game end to end on the headless host: the hall with its objects and its flag, the
garden that a script goes on to, the map opened from it as a sub-screen, and the garden again
after the map returns. Frames are captured as presented and compared with compositions that
ImageMagick makes from the same picture files."""
import os
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

W, H = 640, 480
TOLERANCE = 8  # a 16-bit display keeps 5 or 6 bits of each channel
FADED_TOLERANCE = 16  # sprites darken through 16-bit tables of their own
FLAG = (300, 60, 48, 32)
# The start banner (version and command line) stays over the shown image until the first
# screen change redraws the whole display.
BANNER = (0, 0, 160, 34)

HALL = [("lamp.bmp", 80, 120), ("chest.bmp", 260, 330), ("door.bmp", 470, 150), ("rug.bmp", 120, 400)]
GARDEN = [("tree.bmp", 400, 180)]
# frame: (what, background, objects, fade percent); the timeline of demo/scene.qs at 25 frames
# a second. Every screen opens through a curtain of 20 frames whose first step runs in the frame
# that loads it (the hall in frame 1, the garden in 52, the map in 78, the garden again in 104):
# in frame n after a load in frame L the screen is faded by 100 - 5 (n - L + 1) percent.
SHOTS = {
    10: ("hall opening", "hallbg.bmp", HALL, 50),
    25: ("hall", "hallbg.bmp", HALL, 0),
    29: ("hall", "hallbg.bmp", HALL, 0),
    62: ("garden opening", "gardenbg.bmp", GARDEN, 45),
    74: ("garden", "gardenbg.bmp", GARDEN, 0),
    100: ("map", "mapbg.bmp", [], 0),
    130: ("garden again", "gardenbg.bmp", GARDEN, 0),
}


def rgb(path_or_args):
    args = path_or_args if isinstance(path_or_args, list) else [path_or_args]
    return subprocess.run(["convert"] + args + ["-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def expected(game, background, objects, fade=0):
    args = [os.path.join(game, background), "-crop", "%dx%d+0+0" % (W, H), "+repage"]
    for name, x, y in objects:
        args += [os.path.join(game, name), "-geometry", "+%d+%d" % (x, y), "-composite"]
    if fade:
        args += ["-evaluate", "multiply", "%g" % ((100 - fade) / 100.0)]
    return rgb(args)


def in_box(x, y, box):
    bx, by, bw, bh = box
    return bx <= x < bx + bw and by <= y < by + bh


def compare(shot, want, skip=(), tolerance=TOLERANCE):
    """The first pixel outside the skipped boxes that differs by more than the tolerance, or None."""
    for i in range(0, W * H * 3, 3):
        p = i // 3
        x, y = p % W, p // W
        if any(in_box(x, y, box) for box in skip):
            continue
        if max(abs(shot[i + k] - want[i + k]) for k in range(3)) > tolerance:
            return (x, y, tuple(shot[i:i + 3]), tuple(want[i:i + 3]))
    return None


def box_pixels(image, box):
    bx, by, bw, bh = box
    return [tuple(image[((y * W) + x) * 3:((y * W) + x) * 3 + 3]) for y in range(by, by + bh) for x in range(bx, bx + bw)]


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        shots = os.path.join(d, "shots")
        os.mkdir(shots)
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="150", QIRN_SHOTS=shots, QIRN_DEPTH="16",
                   QIRN_SHOT_FRAMES=",".join(str(f) for f in SHOTS), QIRN_LOG=os.path.join(d, "run.log"))
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures = []
        images = {}
        for frame, (what, background, objects, fade) in sorted(SHOTS.items()):
            path = os.path.join(shots, "frame-%05d.png" % frame)
            if not os.path.exists(path):
                failures.append("frame %d (%s) was not captured" % (frame, what))
                continue
            shot = rgb(path)
            images[frame] = shot
            diff = compare(shot, expected(game, background, objects, fade), (FLAG, BANNER) if objects is HALL else (),
                           FADED_TOLERANCE if fade else TOLERANCE)
            if diff:
                failures.append("frame %d (%s): pixel %d,%d is %s, expected %s" % ((frame, what) + diff))
        if 25 in images and 29 in images:
            # The flag shows its own two colours, and its band has moved on between the frames.
            colours = set(box_pixels(images[25], FLAG))
            if not any(c[0] > 150 and c[1] < 80 for c in colours):
                failures.append("frame 25: the flag's red band is not shown")
            if box_pixels(images[25], FLAG) == box_pixels(images[29], FLAG):
                failures.append("frames 25 and 29: the flag did not move")
        if failures:
            sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
