#!/usr/bin/env python3
"""The demo game's sounds on the headless host: the background music starts in the hall and
plays on without a gap (it loops), the hall's drops of water join it, the step samples load into
their sound group, and the character's footsteps sound as it walks. The captured output
(QIRN_AUDIO_OUT) is read as a WAV file. Two runs, with and without clicks that walk the
character, differ by the footsteps alone: copies of "f001.wav" as sox decodes it (loaded
without normalisation, at full volume over the mixer's divisor 800, each 22050 Hz mono value
heard twice on both sides), each starting where a refill of the sound thread began."""
import os
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

WINDOW = 4410 * 2  # values in 0.1 s of stereo
# The first screen opens through a curtain that brings the music up from 5 percent over 20
# frames of 40 ms: loudness is measured after it.
CURTAIN_VALUES = 2 * 44100 * 21 * 40 // 1000
RING, TICK_BYTES, DIVISOR = 32768, 8820, 800
WALK = "12 click left 200 372\n72 click left 600 440\n"


def run(game, d, name, events):
    out, log, ev = (os.path.join(d, name + x) for x in (".wav", ".log", ".events"))
    with open(ev, "w") as f:
        f.write(events)
    env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="150", QIRN_AUDIO_OUT=out, QIRN_LOG=log,
               QIRN_EVENTS=ev)
    r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
    with open(log, errors="replace") as f:
        text = f.read()
    with open(out, "rb") as f:
        data = f.read()
    return text, list(struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:]))


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def refill_start(value_index):
    """The start (in 16-bit values) of the refill that wrote this value of the output."""
    b = value_index * 2
    if b < RING:
        return RING // 4
    k = 0
    while (TICK_BYTES * (k + 1)) // 16 * 16 + RING <= b:
        k += 1
    return ((TICK_BYTES * k) // 16 * 16 + RING) // 2


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        text, values = run(game, d, "still", "")
        failures = []
        for line in ("Loading sample musicsnd(music.ogg) :0", "Loading sample dripsnd(drip.wav) :0",
                     "Loading sample step1.wav :0", "Loading sample step3.wav :0"):
            if line not in text:
                failures.append("the log lacks %r" % line)
        # 150 frames are 6 s of sound.
        if len(values) < 2 * 44100 * 59 // 10:
            failures.append("only %.2f s of output" % (len(values) / 88200))
        first = next((i for i, v in enumerate(values) if v), None)
        if first is None or first > 2 * 44100:
            failures.append("the music does not start within the first second")
        else:
            start = max(first, CURTAIN_VALUES)
            windows = [values[i:i + WINDOW] for i in range(start, len(values) - WINDOW, WINDOW)]
            quiet = [k for k, w in enumerate(windows) if max(abs(v) for v in w) < 500]
            if quiet:
                failures.append("silent windows of 0.1 s after the music started: %s" % quiet[:10])
        walk_text, walked = run(game, d, "walk", WALK)
        if "sample load: 0" not in walk_text:
            failures.append("the first footstep did not load f001.wav")
        pcm = subprocess.run(["sox", os.path.join(game, "f001.wav"), "-t", "raw", "-e", "signed-integer", "-b", "16",
                              "-L", "-"], check=True, capture_output=True).stdout
        step = []
        for v in struct.unpack("<%dh" % (len(pcm) // 2), pcm):
            c = trunc_div(v * 100, DIVISOR)
            step += [c, c, c, c]
        diff = [(x - y + 32768) % 65536 - 32768 for x, y in zip(walked, values)]
        steps, pos = [], 0
        while len(steps) < 500:
            first_step = next((i for i in range(pos, len(diff)) if diff[i]), None)
            if first_step is None:
                break
            at = pos = refill_start(first_step)
            steps.append(at)
            for j, c in enumerate(step[:len(diff) - at]):
                diff[at + j] = (diff[at + j] - c + 32768) % 65536 - 32768
        left = sum(1 for v in diff if v)
        if left or len(steps) < 10:
            failures.append("the walk adds %d footsteps and %d values that are no footstep" % (len(steps), left))
        if failures:
            sys.exit("\n".join(failures))
    print("ok: %d footsteps" % len(steps))


if __name__ == "__main__":
    main()
