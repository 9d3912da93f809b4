#!/usr/bin/env python3
"""Three overlapping sounds of a small game, mixed by the engine on the headless host into
QIRN_AUDIO_OUT, against the mix computed here from the sound files: PCM as sox and oggdec
decode them, the WAV data peak-normalised to 32760, each value scaled by volume / 800 (truncated) and
widened to 44100 Hz stereo by the rate's kernel, the sounds added with 16-bit wrap-around.

Where each sound starts is not computed from frame times: the sound thread mixes every 50
virtual milliseconds what the play cursor passed (176400 bytes a second), half a buffer of
32768 bytes ahead at first and one buffer ahead after, so a sound can only start where one
refill began. The test takes the first place where the output leaves the mix of the sounds
before it, steps back to the refill that holds it, and then compares every value."""
import os
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])

RING = 32768
TICK_BYTES = 8820  # 50 ms at 176400 bytes a second
DIVISOR = 800      # normalize_sample is on

SCENE = """
object main kind screen with 0
  body {
    sleep 21
    AddObject "first"
    AddObject "second"
    AddObject "third"
    sleep 100
    stop
  }
  stop
end

object first kind object with 0
  body {
    PlaySample "s1"
    stop
  }
  stop
end

object second kind object with 0
  body {
    sleep 5
    setvolume 80 -50
    PlaySample "s2"
    stop
  }
  stop
end

object third kind object with 0
  body {
    sleep 12
    setvolume 60 30
    PlaySample "s3"
    stop
  }
  stop
end
"""

# name, file, sox options, seconds, encoded as OGG
SOUNDS = [
    ("s1", "s1.wav", "-r 44100 -c 2 -b 16", 0.6, False),
    ("s2", "s2.wav", "-r 22050 -c 1 -b 8", 0.5, False),
    ("s3", "s3.ogg", "-r 22050 -c 2 -b 16", 0.4, True),
]


def sh(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def values(raw):
    return list(struct.unpack("<%dh" % (len(raw) // 2), raw))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def normalise(v):
    lo, hi = min([0] + v), max([0] + v)
    peak = max(hi, -lo)
    return v if peak == 0 else [trunc_div(x * 32760, peak) for x in v]


def pan(volume, p):
    if p < 0:
        return volume, (p + 100) * volume // 100
    return (100 - p) * volume // 100, volume


def expand(v, rate, channels, left, right):
    """The sound as 44100 Hz stereo contributions (a list of values, left and right)."""
    c = lambda x, vol: trunc_div(x * vol, DIVISOR)
    stored = rate * channels // 2
    out = []
    if stored == 44100:
        v = v[:len(v) // 2 * 2]
        for i in range(0, len(v), 2):
            out += [c(v[i], left), c(v[i + 1], right)]
    elif stored == 22050 and channels == 2:
        v = v[:len(v) // 2 * 2]
        for i in range(0, len(v), 2):
            out += [c(v[i], left), c(v[i + 1], right)] * 2
    elif stored == 22050:
        for x in v:
            out += [c(x, left), c(x, right)]
    elif stored == 11025:
        for x in v:
            out += [c(x, left), c(x, right)] * 2
    return out


def wrap(x):
    return (x + 32768) % 65536 - 32768


def add_at(mix, sound, at):
    for i, x in enumerate(sound):
        if at + i < len(mix):
            mix[at + i] = wrap(mix[at + i] + x)


def refill_start(value_index):
    """The start (in 16-bit values) of the refill that wrote this value of the output."""
    b = value_index * 2
    if b < RING:
        return RING // 2 // 2
    k = 0
    while (TICK_BYTES * (k + 1)) // 16 * 16 + RING <= b:
        k += 1
    return ((TICK_BYTES * k) // 16 * 16 + RING) // 2


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        os.mkdir(game)
        db = os.path.join(game, "data.adb")
        with open(os.path.join(game, "scene.qs"), "w") as f:
            f.write(SCENE)
        sh([QIRNTOOL, "adb", "create", db])
        sh([QIRNTOOL, "asm", os.path.join(game, "scene.qs"), "--db", db])
        sounds = []
        volumes = {"s1": (100, 0), "s2": (80, -50), "s3": (60, 30)}
        for name, file, options, seconds, ogg in SOUNDS:
            path = os.path.join(game, file)
            wav = path if not ogg else os.path.join(d, name + ".wav")
            sh(["sox", "-n"] + options.split() + [wav, "synth", str(seconds), "sine", "300-900", "sine", "437",
                                               "vol", "0.3"])
            if ogg:
                sh(["oggenc", "-Q", "-o", path, wav])
                pcm = sh(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", "-", path]).stdout
            else:
                pcm = sh(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"]).stdout
            rate = int(options.split()[1])
            channels = int(options.split()[3])
            left, right = pan(*volumes[name])
            v = values(pcm) if ogg else normalise(values(pcm))  # OGG data is not normalised
            sounds.append(expand(v, rate, channels, left, right))
            item = os.path.join(d, name + ".name")
            with open(item, "w") as f:
                f.write(file)
            sh([QIRNTOOL, "adb", "put", db, name, item])
        with open(os.path.join(game, "qirn.cfg"), "w") as f:
            f.write("qirn.cfg\nvideomode = 640x480x16\nsound = 1\n")
        out = os.path.join(d, "out.wav")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="66", QIRN_AUDIO_OUT=out)
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        with open(out, "rb") as f:
            wav = f.read()
        failures = []
        header = struct.unpack("<4sI4s4sIHHIIHH4sI", wav[:44])
        want = (b"RIFF", len(wav) - 8, b"WAVE", b"fmt ", 16, 1, 2, 44100, 176400, 4, 16, b"data", len(wav) - 44)
        if header != want:
            failures.append("header %s, want %s" % (header, want))
        got = values(wav[44:])
        # 66 frames of 40 ms are 2.6 s of output; the sounds start after the 21 frames in which the
        # screen's opening curtain brings the sound volume up.
        if len(got) < 2 * 44100 * 17 // 10:
            failures.append("only %d values of output" % len(got))
        mix = [0] * len(got)
        starts = []
        for k, sound in enumerate(sounds):
            first = next((i for i in range(len(got)) if got[i] != mix[i]), None)
            if first is None:
                failures.append("sound %d is not in the output" % (k + 1))
                break
            at = refill_start(first)
            starts.append(at)
            add_at(mix, sound, at)
        if not failures:
            bad = next((i for i in range(len(got)) if got[i] != mix[i]), None)
            if bad is not None:
                failures.append("value %d (frame %d) is %d, the mix gives %d; sounds start at %s" %
                                (bad, bad // 2, got[bad], mix[bad], starts))
            if not (starts[0] < starts[1] < starts[2] < starts[0] + len(sounds[0])):
                failures.append("the sounds do not overlap as the script plays them: %s" % starts)
        if failures:
            sys.exit("\n".join(failures))
        print("three sounds mixed as computed, starting at values %s" % starts)


if __name__ == "__main__":
    main()
