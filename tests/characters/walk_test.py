#!/usr/bin/env python3
"""End to end on the headless host: a game made with qirntool loads its player character from a
".chr" built by `qirntool chr build`, a click inside the walk region walks the character round
a hole in the region to the click point, and the captured frames show it there. The character
is a 16 x 44 box of one colour; where it is drawn is found in the captures by that colour. Its
footsteps ("f001.wav", a short tone) are heard in the sound output, one every second frame."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import flic  # noqa: E402

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
W, H = 640, 480
BODY = (240, 140, 40)
HOLE = (250, 360, 390, 430)  # left, top, right, bottom
START, CLICK = (100, 400), (540, 400)
# The screen opens through a curtain of 20 frames (and the frame that ends it) during which
# clicks are not taken: the timeline starts after it.
CURTAIN = 21
SHOTS = [12 + CURTAIN] + list(range(20 + CURTAIN, 200 + CURTAIN, 4)) + [230 + CURTAIN]

SCENE = """
object main kind screen with 0
  SetScreenPicture "bg"
  SetScreenRegion "walk"
  body {
    AddObject "back"
    LoadCharacter "Hero" "herofile" "heroobj"
    EnableCharacter "Hero"
    ShowCharacter "Hero"
    SetCharacter "Hero" "start" 4
    stop
  }
  stop
end

object back kind object with 0
  MakeBackground
  SetObjectPicture "bg"
  stop
end

object heroobj kind object with 0
  stop
end
"""


def tool(*args, cwd=None):
    r = subprocess.run([QIRNTOOL] + list(args), cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("qirntool %s: %s" % (" ".join(args), r.stderr))
    return r.stdout


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout


def body_box(image):
    """The box of the body colour's pixels (16-bit display: a few levels off), or None."""
    xs, ys = [], []
    for i in range(0, len(image), 3):
        if all(abs(image[i + k] - BODY[k]) <= 8 for k in range(3)):
            p = i // 3
            xs.append(p % W)
            ys.append(p // W)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        os.mkdir(game)
        palette = bytearray(768)
        palette[3:6] = bytes(BODY)
        frames = flic.box_frames(24, 48, [(4, 4, 16, 44, 1)] * 4)
        flic.write_flic(os.path.join(game, "walk.flc"), 24, 48, frames, palette)
        with open(os.path.join(game, "hero.def"), "w") as f:
            f.write("".join("walk.flc\n" if k % 2 == 0 else "unused\n" for k in range(16)))
        tool("chr", "build", os.path.join(game, "hero.def"), os.path.join(game, "hero.chr"))
        listing = tool("chr", "list", os.path.join(game, "hero.chr"))
        if "set 4 walk.flc frames 4 speed 5" not in listing or "anchor 0,0 box 4,4 16x44" not in listing:
            sys.exit("unexpected listing:\n" + listing)
        subprocess.run(["convert", "-size", "%dx%d" % (W, H), "xc:#405060", "-fill", "#203040", "-draw",
                        "rectangle %d,%d %d,%d" % HOLE, "BMP3:" + os.path.join(game, "bg.bmp")], check=True)
        with open(os.path.join(game, "qirn.cfg"), "w") as f:
            f.write("qirn.cfg\nvideomode = 640x480x16\nnormalize_speed = 1\nloglevel = 4\nsound = 1\n")
        with open(os.path.join(game, "scene.qs"), "w") as f:
            f.write(SCENE)
        db = os.path.join(game, "data.adb")
        tool("adb", "create", db)
        tool("asm", os.path.join(game, "scene.qs"), "--db", db)
        for name, value in (("bg", "bg.bmp"), ("herofile", "hero.chr")):
            path = os.path.join(d, name)
            with open(path, "w") as f:
                f.write(value)
            tool("adb", "put", db, name, path)
        tool("region", db, "walk", "0 300 639 300 639 479 0 479; %d %d %d %d %d %d %d %d,100 400" %
             (HOLE[0], HOLE[1], HOLE[2], HOLE[1], HOLE[2], HOLE[3], HOLE[0], HOLE[3]))
        tool("region", db, "start", "%d %d %d %d %d %d,%d %d" % (START + (START[0] + 1, START[1]) +
                                                                  (START[0], START[1] + 1) + START))
        with open(os.path.join(game, "walk.events"), "w") as f:
            f.write("%d move %d %d\n%d click left %d %d\n" % ((10 + CURTAIN,) + CLICK + (15 + CURTAIN,) + CLICK))
        shots = os.path.join(d, "shots")
        os.mkdir(shots)
        # The footstep of one-animation characters: a short tone.
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(game, "f001.wav"), "synth",
                        "0.03", "sine", "800", "vol", "0.8"], check=True)
        audio = os.path.join(d, "out.wav")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES=str(SHOTS[-1]), QIRN_SHOTS=shots, QIRN_DEPTH="16",
                   QIRN_SHOT_FRAMES=",".join(map(str, SHOTS)), QIRN_EVENTS="walk.events",
                   QIRN_LOG=os.path.join(d, "run.log"), QIRN_AUDIO_OUT=audio)
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures, feet = [], []
        for frame in SHOTS:
            path = os.path.join(shots, "frame-%05d.png" % frame)
            if not os.path.exists(path):
                failures.append("frame %d was not captured" % frame)
                continue
            box = body_box(rgb(path))
            if not box:
                failures.append("frame %d: the character is not shown" % frame)
                continue
            if box[2] - box[0] + 1 != 16 or box[3] - box[1] + 1 != 44:
                failures.append("frame %d: the character is %dx%d, not 16x44" %
                                (frame, box[2] - box[0] + 1, box[3] - box[1] + 1))
            # The foot is the bottom centre of frame 0's box: 8 right of its left edge, below its last row.
            feet.append((frame, box[0] + 8, box[3] + 1))
        if feet and (abs(feet[0][1] - START[0]) > 1 or abs(feet[0][2] - START[1]) > 1):
            failures.append("before the click the foot is at %s, not at %s" % (feet[0][1:], START))
        for frame, x, y in feet:
            if HOLE[0] < x < HOLE[2] and HOLE[1] < y < HOLE[3]:
                failures.append("frame %d: the foot %d,%d is in the hole" % (frame, x, y))
        moved = [f for f in feet if (f[1], f[2]) != feet[0][1:]]
        if not moved:
            failures.append("the character never moved")
        if feet and (abs(feet[-1][1] - CLICK[0]) > 1 or abs(feet[-1][2] - CLICK[1]) > 1):
            failures.append("at the end the foot is at %s, not at the click %s" % (feet[-1][1:], CLICK))
        if not any(y > HOLE[3] or y < HOLE[1] for _, x, y in feet if HOLE[0] < x < HOLE[2]):
            failures.append("the walk did not pass round the hole: %s" % feet)
        # Footsteps: silence before the click; during the walk the steps sound (the first one
        # only loads the sample); after the walk silence again. Frames are 40 ms of output.
        with open(audio, "rb") as f:
            pcm = f.read()[44:]
        def loud(first, last):
            chunk = pcm[first * 7056:last * 7056]
            return max((abs(int.from_bytes(chunk[i:i + 2], "little", signed=True)) for i in range(0, len(chunk), 2)),
                       default=0)
        walk_end = max((f for f, x, y in feet if (x, y) != feet[-1][1:]), default=0) + 4
        if loud(0, 15) != 0:
            failures.append("sound before the walk")
        if loud(20, walk_end) < 1000:
            failures.append("no footsteps during the walk")
        if loud(walk_end + 10, SHOTS[-1] - 2) != 0:
            failures.append("sound after the walk")
        # One step every second frame (phases 1 and 3 of the 4-frame cycle): count the onsets,
        # a loud sample after at least 20 ms of silence (44100 stereo frames a second).
        onsets, quiet = 0, 10 ** 9
        for i in range(0, len(pcm) - 3, 4):
            if abs(int.from_bytes(pcm[i:i + 2], "little", signed=True)) > 1000:
                if quiet >= 882:
                    onsets += 1
                quiet = 0
            else:
                quiet += 1
        if abs(onsets - (walk_end - 15 - CURTAIN) // 2) > 4:
            failures.append("%d footsteps in a walk of about %d frames" % (onsets, walk_end - 15 - CURTAIN))
        if failures:
            sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
