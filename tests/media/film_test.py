#!/usr/bin/env python3
"""Headless end to end: a screen's script plays an AVI film made by ffmpeg (rawvideo, PCM sound,
a subtitle) and, once woken, an MJPG film packed from cjpeg output, which a scripted key skips;
woken again, it asks for a film that does not exist.

Checked against outside tools: every frame of the first film appears in the captures, in order,
each under its own frame number, pixel for pixel as ffmpeg decodes it (the 640x320 film fits the
640x480 display at its own size, 80 rows down); the sound captured in QIRN_AUDIO_OUT holds the
film's sound as ffmpeg decodes it, mixed as a fixed-volume sample (each value * 100 / 800,
truncated, 22050 Hz mono widened to four output values); the log shows the films start and end
in turn, the second cut short by the key, and the script going on after each. The subtitle, in
a font whose every glyph is a white box, stands centred under the film's box for its frames."""
import os
import re
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])

SCENE = """
object main kind screen with 0
  body {
    setxy 0 0
    setwh 8 8
    setcolour 0 0 0
    CreateFont 1 "font"
    resetattr
    settext "subs"
    PlayFilm "intro" -1
    PlayFilm "second" -1
    PlayFilm "missing" -1
    stop
  }
  stop
end
"""

W, H, FRAMES = 640, 320, 10
SHOT_FRAMES = 45
SKIP_FRAME = 30
DIVISOR = 800


def sh(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def main():
    failures = []
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        os.mkdir(game)
        intro = os.path.join(game, "intro.avi")
        sh(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=10" % (W, H),
            "-f", "lavfi", "-i", "sine=frequency=440:beep_factor=3:duration=1.2", "-frames:v", str(FRAMES),
            "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", "-ar", "22050", "-ac", "1", intro])
        video = sh(["ffmpeg", "-v", "error", "-i", intro, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]).stdout
        want_frames = [video[i * W * H * 3:(i + 1) * W * H * 3] for i in range(FRAMES)]
        pcm = sh(["ffmpeg", "-v", "error", "-i", intro, "-vn", "-f", "s16le", "-ac", "1", "-ar", "22050", "-"]).stdout
        source = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
        # The second film: 48 frames of one cjpeg picture, at the default 24 a second.
        ppm = os.path.join(d, "f.ppm")
        sh(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-frames:v", "1", ppm])
        jpeg = sh(["cjpeg", "-quality", "80", ppm]).stdout
        with open(os.path.join(game, "second.mjpg"), "wb") as f:
            f.write((struct.pack("<I", len(jpeg)) + jpeg) * 48 + struct.pack("<I", 0))

        db = os.path.join(game, "data.adb")
        with open(os.path.join(game, "scene.qs"), "w") as f:
            f.write(SCENE)
        sh([QIRNTOOL, "adb", "create", db])
        sh([QIRNTOOL, "asm", os.path.join(game, "scene.qs"), "--db", db])
        # The subtitles' font: every glyph a white box of 8 x 8 (the key colour black is absent).
        sh(["convert", "-size", "128x128", "xc:white", "BMP3:" + os.path.join(game, "font.bmp")])
        for name, value in (("intro", "intro.avi"), ("second", "second"), ("subs", "{0}{8}Hello|world"),
                            ("font", "font.bmp")):
            item = os.path.join(d, name + ".item")
            with open(item, "w") as f:
                f.write(value)
            sh([QIRNTOOL, "adb", "put", db, name, item])
        with open(os.path.join(game, "qirn.cfg"), "w") as f:
            f.write("qirn.cfg\nvideomode = 640x480x32\nsound = 1\nloglevel = 2\n")
        events = os.path.join(d, "events.txt")
        with open(events, "w") as f:
            f.write("%d key SPACE\n" % SKIP_FRAME)
        shots = os.path.join(d, "shots")
        os.mkdir(shots)
        out = os.path.join(d, "out.wav")
        log = os.path.join(d, "log.txt")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="110", QIRN_AUDIO_OUT=out, QIRN_LOG=log,
                   QIRN_EVENTS=events, QIRN_SHOTS=shots,
                   QIRN_SHOT_FRAMES=",".join(str(i) for i in range(1, SHOT_FRAMES + 1)))
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))

        # The log: the films in turn, the script going on after each.
        with open(log, encoding="latin-1") as f:
            text = f.read()
        events_seen = re.findall(r"Film start \(jpeg=(\d)|Film end \(frames=(\d+)|Cannot find film name (\w+)", text)
        kinds = [("start" + a) if a else ("end" if b else "missing:" + c) for a, b, c in events_seen]
        if kinds != ["start0", "end", "start1", "end", "missing:missing"]:
            failures.append("log order %s" % kinds)
        ends = [int(b) for a, b, c in events_seen if b]
        if len(ends) == 2:
            if ends[0] != FRAMES:
                failures.append("the first film showed %d frames, not %d" % (ends[0], FRAMES))
            if not 0 < ends[1] < 48:
                failures.append("the second film showed %d frames: the key did not skip it" % ends[1])

        # The captures: each of the first film's frames under its own frame number, in order.
        names = sorted(n for n in os.listdir(shots) if n.endswith(".png"))
        numbers = [int(n[6:11]) for n in names]
        raw = sh(["convert"] + [os.path.join(shots, n) for n in names] + ["-depth", "8", "rgb:-"]).stdout
        size = 640 * 480 * 3
        found = []
        for k, number in enumerate(numbers):
            box = raw[k * size + 80 * 640 * 3:k * size + 400 * 640 * 3]
            for i, want in enumerate(want_frames):
                if box == want:
                    found.append((i, number))
                    break
        order = [i for i, _ in found]
        firsts = {}
        for i, number in found:
            firsts.setdefault(i, number)
        if sorted(firsts) != list(range(FRAMES)):
            failures.append("film frames captured: %s" % sorted(firsts))
        elif [firsts[i] for i in range(FRAMES)] != sorted(firsts.values()) or len(set(firsts.values())) != FRAMES:
            failures.append("film frames not in order under their own numbers: %s" % firsts)
        if order != sorted(order):
            failures.append("film frames went back: %s" % order)
        # The subtitle: two lines of five boxes, centred 5 rows under the box (which ends at row
        # 400), shown from frame 0 to 8 and cleared for frame 9.
        def subtitle(k):
            shot = raw[k * size:(k + 1) * size]
            px = lambda x, y: shot[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3]
            inside = all(px(x, y) == b"\xff\xff\xff" for x in (300, 320, 339) for y in (405, 412, 413, 420))
            outside = all(px(x, y) == b"\0\0\0" for x, y in ((299, 405), (340, 405), (320, 404), (320, 421)))
            return inside and outside
        for k, number in enumerate(numbers):
            frame = next((i for i, n in found if n == number), None)
            if frame is not None and subtitle(k) != (frame <= 8):
                failures.append("frame %d (film frame %d): subtitle %s" % (number, frame, "shown" if frame > 8 else "missing"))

        # The sound: the film's PCM in the output, from a refill's start.
        with open(out, "rb") as f:
            wav = f.read()
        got = struct.unpack("<%dh" % ((len(wav) - 44) // 2), wav[44:])
        expected = []
        for x in source:
            c = trunc_div(x * 100, DIVISOR)
            expected += [c, c, c, c]
        first = next((i for i, v in enumerate(got) if v != 0), None)
        start = None
        if first is not None:
            for s in range(max(0, first - 64) // 2 * 2, first + 1, 2):
                if list(got[s:s + 4000]) == expected[:4000]:
                    start = s
                    break
        if start is None:
            failures.append("the film's sound is not in the output (first sound at %s)" % first)
        elif list(got[start:start + len(expected)]) != expected:
            n = next(i for i in range(len(expected)) if start + i >= len(got) or got[start + i] != expected[i])
            failures.append("the film's sound differs at value %d of %d" % (n, len(expected)))
    if failures:
        sys.exit("\n".join(failures))


main()
