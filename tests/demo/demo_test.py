#!/usr/bin/env python3
"""The demo game played from the intro to the end on the headless host with scripted input: a
key skips the intro film; in the hall the cursor and the labels follow the pointer, the lamp
lights, the chest opens and drops a key, the key is picked up into the inventory (opened by a
click in the top-left corner), taken onto the cursor there, carried back (the inventory key
closes the inventory) and used on the locked door; the door leads to the garden, the signpost
opens the map, a click on the map goes back, the gate leads back to the hall as the player left
it, the door to the garden again and the path to the shore; there the stick and the hook are
picked up, the hook is used on the stick in the inventory, which makes the rod, the rod is
used on the sea, the closing words are told in the demo's font, and Escape ends the game. The
player character stands at the hall's start and at the garden's entry. Frames are captured as
presented and compared with compositions that ImageMagick makes from the same picture files,
at the places the scripts and the inventory's grid give them (worked out here from their
numbers); the mixed sound output is measured by sox."""
import os
import re
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

W, H = 640, 480
TOLERANCE = 10  # a 16-bit display keeps 5 or 6 bits of each channel; fades round once more
FLAG = (300, 60, 48, 32)  # animates: checked on its own in the first frames
# The start banner (version and command line) stays over the shown image until the first
# full redraw.
BANNER = (0, 0, 160, 34)

EVENTS = """
5 move 100 160
10 click left 100 160
16 move 310 360
18 click right 310 360
24 move 400 415
26 click right 400 415
32 move 500 250
34 click left 500 250
52 move 2 2
54 click left 2 2
60 move 320 240
62 click right 320 240
68 move 590 420
70 click right 590 420
76 key I
82 move 500 250
84 click right 500 250
90 click left 500 250
97 move 130 290
99 click left 130 290
105 move 320 240
106 click left 320 240
112 move 590 360
114 click left 590 360
124 move 500 250
126 click left 500 250
130 move 280 170
132 click left 280 170
137 move 150 405
139 click right 150 405
143 move 488 430
145 click right 488 430
149 move 2 2
151 click left 2 2
156 move 495 418
158 click right 495 418
166 move 583 418
168 click right 583 418
176 click right 583 418
184 key I
190 move 320 230
192 click right 320 230
232 key ESCAPE
"""
QUIT_FRAME = 232


def cell(slot, w, h):
    """Where the inventory shows an item of w x h: centred in the 70 x 71 box of its cell."""
    col, row = slot % 7, slot // 7
    return 88 * col + 20 + (70 - w) // 2, 89 * row + 27 + (71 - h) // 2


KEY_W, KEY_H, COIN_W, COIN_H = 30, 14, 24, 24
HALL = [("lamp.bmp", 80, 120), ("chest.bmp", 260, 330), ("door.bmp", 470, 150), ("rug.bmp", 120, 400)]


def hall(lamp="lamp.bmp", chest="chest.bmp", door="door.bmp", door_fade=0, floorkey=False):
    objects = [(lamp, 80, 120), (chest, 260, 330), (door, 470, 150, door_fade), ("rug.bmp", 120, 400)]
    if floorkey:
        objects.append(("key.bmp", 390, 410))
    return "hallbg.bmp", objects


LIT = dict(lamp="lamplit.bmp")
OPENED = dict(LIT, chest="chestopen.bmp")
INVENTORY = [("coin.bmp",) + cell(17, COIN_W, COIN_H), ("key.bmp",) + cell(34, KEY_W, KEY_H)]
DIMMED = [("coin.bmp",) + cell(17, COIN_W, COIN_H) + (60,)]
GARDEN = [("tree.bmp", 400, 180), ("sign.bmp", 100, 250), ("gate.bmp", 560, 300), ("path.bmp", 240, 150)]

# frame: (what, (background, objects), cursor (file, x, y, centred), label text or None,
#         boxes left out)
RAIN = (0, 0, 640, 300)  # the shore's rain area
WORDS = (0, 380, 640, 100)  # where the closing words are told
SHOTS = {
    8: ("hall, the pointer on the lamp", hall(), ("arrow.bmp", 100, 160, False), "lamp", (FLAG, BANNER)),
    14: ("the lamp lit", hall(**LIT), ("arrow.bmp", 100, 160, False), "lamp", (FLAG, BANNER)),
    22: ("the chest open, a key before it", hall(**OPENED, floorkey=True), ("arrow.bmp", 310, 360, False), "chest",
         (FLAG, BANNER)),
    30: ("the key picked up", hall(**OPENED), ("arrow.bmp", 400, 415, False), None, (FLAG, BANNER)),
    36: ("the locked door dims; the exit cursor", hall(**OPENED, door_fade=40), ("exit.bmp", 500, 250, False), "door",
         (FLAG, BANNER)),
    50: ("the door as before", hall(**OPENED), ("exit.bmp", 500, 250, False), "door", (FLAG, BANNER)),
    58: ("the inventory: coin in the centre, key in the last cell", ("invbg.bmp", INVENTORY),
         ("arrow.bmp", 2, 2, False), None, ()),
    66: ("the coin looked at in the centre cell", ("invbg.bmp", DIMMED + INVENTORY[1:]),
         ("arrow.bmp", 320, 240, False), None, ()),
    74: ("the key taken onto the cursor", ("invbg.bmp", DIMMED), ("key.bmp", 590, 420, True), None, ()),
    80: ("back in the hall with the key held", hall(**OPENED), ("key.bmp", 590, 420, True), None, (FLAG,)),
    88: ("the key used on the door: it is open", hall(**OPENED, door="dooropen.bmp"), ("exit.bmp", 500, 250, False),
         "door", (FLAG,)),
    95: ("the open door led to the garden", ("gardenbg.bmp", GARDEN), ("arrow.bmp", 500, 250, False), None, ()),
    104: ("the signpost opened the map", ("mapbg.bmp", []), ("arrow.bmp", 130, 290, False), None, ()),
    110: ("a click on the map went back", ("gardenbg.bmp", GARDEN), ("arrow.bmp", 320, 240, False), None, ()),
    # Rebuilt from its patch, the hall keeps what the player did (the scripts' variables).
    120: ("the gate led back to the hall", hall(**OPENED, door="dooropen.bmp"), ("arrow.bmp", 590, 360, False), None,
          (FLAG,)),
    # The shore: the stick and the hook picked up; in the inventory the hook used on the stick
    # makes the rod (slot 34, the key's, was free again); the rod used on the sea brings up the
    # bottle and the closing words, told in the demo's font (the rain's area left out).
    174: ("the hook used on the stick made the rod", ("invbg.bmp", DIMMED + [("rod.bmp",) + cell(34, 64, 24)]),
          ("arrow.bmp", 583, 418, False), None, ((583, 418, 12, 16),)),  # the cursor as the hook went
    210: ("the rod used on the sea: the bottle", ("shorebg.bmp", [("path.bmp", 0, 300), ("bottle.bmp", 300, 330)]),
          ("arrow.bmp", 320, 230, False), None, (RAIN, WORDS)),
}
INK = (255, 236, 150)  # the demo font's glyph colour (demo/talk/make_talk.py)
END_FRAME = 210

ACTIONS = ["lamp.info", "chest.use", "floorkey.use", "door.info", "coin.info", "door.with key", "door.info",
           "sign.info", "mapback.info", "gate.info", "door.info", "gardenpath.info", "floorstick.use",
           "floorhook.use", "stick.with hook", "sea.with rod"]


# Every screen load opens its screen through a curtain: 20 frames of fading in, during which
# input is not taken, and the frame that ends it. The timeline above is written as if screens
# opened at once; LOADS are the frames of that timeline in which a screen is loaded (the first
# screen, the inventory, the garden, the map, the garden again, the hall again; closing the
# inventory loads nothing), and each event and capture comes CURTAIN frames later for every
# load before it.
CURTAIN = 21
LOADS = [1, 54, 91, 100, 107, 115, 126, 132, 151]


def later(frame, capture=True):
    return frame + CURTAIN * sum(1 for load in LOADS if load < frame or (capture and load == frame))


EVENTS = "\n".join(("%d %s" % (later(int(line.split()[0]), False), line.split(None, 1)[1])) if line.strip() else line
                   for line in EVENTS.split("\n"))
QUIT_FRAME = later(QUIT_FRAME, False)
SHOTS = {later(frame): shot for frame, shot in SHOTS.items()}
FLAG_FRAMES = (later(8), later(14))
END_FRAME = later(END_FRAME)

# The game starts with its intro film; a key at frame 10 skips it and the hall is loaded in
# frame 12 instead of frame 1: everything after comes INTRO frames later.
INTRO_SKIP, INTRO = 10, 11
EVENTS = "%d key SPACE\n" % INTRO_SKIP + "\n".join(
    "%d %s" % (int(line.split()[0]) + INTRO, line.split(None, 1)[1]) for line in EVENTS.split("\n") if line.strip())
QUIT_FRAME += INTRO
SHOTS = {frame + INTRO: shot for frame, shot in SHOTS.items()}
FLAG_FRAMES = tuple(f + INTRO for f in FLAG_FRAMES)
END_FRAME += INTRO


def magick(args):
    return subprocess.run(["convert"] + args, check=True, capture_output=True, text=True).stdout


def opaque_box(path):
    """The box of a picture's pixels that are not black (the transparent colour)."""
    w, h = map(int, magick([path, "-format", "%w %h", "info:"]).split())
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    xs, ys = [], []
    for i in range(w * h):
        if rgb[3 * i:3 * i + 3] != b"\0\0\0":
            xs.append(i % w)
            ys.append(i // w)
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def expected(game, scene, cursor, out):
    background, objects = scene
    args = [os.path.join(game, background), "-crop", "%dx%d+0+0" % (W, H), "+repage"]
    for name, x, y, *fade in objects:
        args += ["(", os.path.join(game, name)]
        if fade and fade[0]:
            args += ["-fill", "black", "-colorize", "%d%%" % fade[0]]  # a fade darkens by that percent
        args += [")", "-geometry", "+%d+%d" % (x, y), "-composite"]
    # The cursor is its picture cut to its opaque box (black is transparent), hanging from the
    # pointer, or centred on it while an object is held.
    name, px, py, centred = cursor
    path = os.path.join(game, name)
    bx, by, w, h = opaque_box(path)
    x, y = (px - w // 2, py - h // 2) if centred else (px, py)
    args += ["(", path, "-crop", "%dx%d+%d+%d" % (w, h, bx, by), "+repage", "-transparent", "black", ")",
             "-geometry", "+%d+%d" % (x, y), "-composite", out]
    magick(args)


# The player character's head, body and legs: colours no other picture uses. Where it stands
# is found in each capture and left out of the comparison; where it must be is checked apart.
CHARACTER_COLOURS = ["#e8a878", "#e02090", "#402010"]
# frame: the foot point the character stands on (the hall's start, the garden's entry).
CHARACTER_AT = {later(f) + INTRO: at for f, at in {8: (60, 455), 50: (60, 455), 95: (300, 440),
                                                  110: (300, 440)}.items()}


def character_box(shot):
    """The box of the character's colours in a capture, or None."""
    mark = "#010203"  # a colour no picture has
    args = [shot, "-fuzz", "2%", "-fill", mark]
    for c in CHARACTER_COLOURS:
        args += ["-opaque", c]
    args += ["-fuzz", "0", "-fill", "black", "+opaque", mark, "-fill", "white", "-opaque", mark]
    out = subprocess.run(["convert"] + args + ["-format", "%@", "info:"], capture_output=True, text=True).stdout
    m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
    if not m or m.group(1) == "0":
        return None
    w, h, x, y = map(int, m.groups())
    return (x, y, w, h)


def label_box(text):
    """Where the built-in font shows a label: 8 pixels a character, centred on the view's
    width, its top 18 pixels above the bottom edge."""
    w = 8 * len(text)
    return (W // 2 - w // 2, H - 18, w, 18)


def max_difference(a, b, skip=(), crop=None):
    args = [a, b, "-compose", "difference", "-composite"]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    for bx, by, bw, bh in skip:
        args += ["-fill", "black", "-draw", "rectangle %d,%d %d,%d" % (bx, by, bx + bw - 1, by + bh - 1)]
    return float(magick(args + ["-separate", "-evaluate-sequence", "max", "-format", "%[fx:maxima*255]", "info:"]))


def first_difference(a, b, skip):
    """The first differing pixel, for the failure message."""
    rgb = lambda p: subprocess.run(["convert", p, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    sa, sb = rgb(a), rgb(b)
    for i in range(0, W * H * 3, 3):
        x, y = (i // 3) % W, (i // 3) // W
        if any(bx <= x < bx + bw and by <= y < by + bh for bx, by, bw, bh in skip):
            continue
        if max(abs(sa[i + k] - sb[i + k]) for k in range(3)) > TOLERANCE:
            return "pixel %d,%d is %s, expected %s" % (x, y, tuple(sa[i:i + 3]), tuple(sb[i:i + 3]))
    return "?"


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        shots = os.path.join(d, "shots")
        os.mkdir(shots)
        with open(os.path.join(d, "events"), "w") as f:
            f.write(EVENTS)
        log = os.path.join(d, "run.log")
        audio = os.path.join(d, "out.wav")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="600", QIRN_SHOTS=shots, QIRN_DEPTH="16",
                   QIRN_AUDIO_OUT=audio,
                   QIRN_SHOT_FRAMES=",".join(str(f) for f in SHOTS), QIRN_LOG=log,
                   QIRN_EVENTS=os.path.join(d, "events"))
        r = subprocess.run([QIRN, "intro"], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures = []
        m = re.search(r"headless: frames=(\d+)", r.stderr)
        if not m or int(m.group(1)) > QUIT_FRAME + 2:
            failures.append("Escape did not end the game: %s" % r.stderr.strip())
        # "ua: door.with key charpos(...)": what comes between "ua:" and the charpos.
        with open(log, errors="replace") as f:
            actions = [" ".join(line.split()[1:-1]) for line in f if line.startswith("ua: ")]
        if actions != ACTIONS:
            failures.append("user actions %s, expected %s" % (actions, ACTIONS))

        for frame, (what, scene, cursor, label, skip) in sorted(SHOTS.items()):
            shot = os.path.join(shots, "frame-%05d.png" % frame)
            if not os.path.exists(shot):
                failures.append("frame %d (%s) was not captured" % (frame, what))
                continue
            want = os.path.join(d, "want-%05d.png" % frame)
            expected(game, scene, cursor, want)
            boxes = list(skip) + ([label_box(label)] if label else [])
            figure = character_box(shot)
            if figure:
                boxes.append(figure)
            if frame in CHARACTER_AT:
                fx, fy = CHARACTER_AT[frame]
                # Nearly full size there: about 16 x 68, standing on its foot point.
                if not figure or abs(figure[0] + figure[2] // 2 - fx) > 2 or abs(figure[1] + figure[3] - fy) > 2 \
                        or figure[3] < 60:
                    failures.append("frame %d (%s): the character is at %s, not standing on %s" %
                                    (frame, what, figure, (fx, fy)))
            if max_difference(shot, want, boxes) > TOLERANCE:
                failures.append("frame %d (%s): %s" % (frame, what, first_difference(shot, want, boxes)))
            if label and max_difference(shot, want, crop=label_box(label)) < 64:
                failures.append("frame %d (%s): no label %r" % (frame, what, label))
        # The flag shows its own two colours and its band moves on between two frames of the hall.
        def flag(frame):
            path = os.path.join(shots, "frame-%05d.png" % frame)
            if not os.path.exists(path):
                return b""
            return subprocess.run(["convert", path, "-crop", "48x32+300+60", "+repage", "-depth", "8", "rgb:-"],
                                  check=True, capture_output=True).stdout
        if flag(FLAG_FRAMES[0]) == flag(FLAG_FRAMES[1]):
            failures.append("frames %d and %d: the flag did not move" % FLAG_FRAMES)
        # The closing words: the demo font's glyph colour where they are told.
        end = os.path.join(shots, "frame-%05d.png" % END_FRAME)
        if os.path.exists(end):
            x, y, w, h = WORDS
            words = subprocess.run(["convert", end, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8",
                                    "rgb:-"], check=True, capture_output=True).stdout
            ink = sum(1 for i in range(0, len(words), 3) if all(abs(words[i + k] - INK[k]) < 12 for k in range(3)))
            if ink < 300:
                failures.append("frame %d: the closing words are not in the demo's font (%d pixels)" % (END_FRAME, ink))
        # The mixed sound (sox reads it): the film's chord before the skip, then the music and the
        # effects to the end; a second is 25 frames.
        def loudness(start, length):
            out = subprocess.run(["sox", audio, "-n", "trim", "%.2f" % start, "%.2f" % length, "stat"],
                                 capture_output=True, text=True).stderr
            m = re.search(r"RMS\s+amplitude:\s+([0-9.]+)", out)
            return float(m.group(1)) if m else 0.0
        for what, start, length in (("the intro film", 0.04, 0.3), ("the hall", 2.0, 2.0),
                                    ("the shore", END_FRAME / 25.0 - 1.0, 1.0)):
            if loudness(start, length) < 0.005:
                failures.append("no sound in %s (%.2f s from %.2f s)" % (what, length, start))
        if failures:
            sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
