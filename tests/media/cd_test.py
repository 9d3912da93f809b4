#!/usr/bin/env python3
"""CD music on the headless host: the game folder's "cdaudio/trackNN" files are the disc's
tracks; a played track runs on a stream of its own, mixed into the captured output
(QIRN_AUDIO_OUT) beside the mixer's ring. The track's PCM comes from oggdec; at 22050 Hz mono
each value is heard twice on both sides. The stream starts where the sound thread's tick read
the play cursor (every 8820 bytes of output), and a track number past the disc is logged."""
import os
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
TICK_VALUES = 8820 // 2

SCENE = """
object main kind screen with 0
  body {
    sleep 5
    PlayCdTrack 99
    PlayCdTrack 2
    sleep 100
    stop
  }
  stop
end
"""


def sh(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        cd = os.path.join(game, "CDAudio")
        os.makedirs(cd)
        db = os.path.join(game, "data.adb")
        with open(os.path.join(game, "scene.qs"), "w") as f:
            f.write(SCENE)
        sh([QIRNTOOL, "adb", "create", db])
        sh([QIRNTOOL, "asm", os.path.join(game, "scene.qs"), "--db", db])
        sh(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", os.path.join(cd, "track01.wav"), "synth", "0.2", "sine", "200"])
        wav = os.path.join(d, "t2.wav")
        sh(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine", "300-700", "vol", "0.5"])
        sh(["oggenc", "-Q", "-o", os.path.join(cd, "Track02.ogg"), wav])
        pcm = sh(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", "-", os.path.join(cd, "Track02.ogg")]).stdout
        track = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
        want = []
        for v in track:
            want += [v, v, v, v]
        with open(os.path.join(game, "qirn.cfg"), "w") as f:
            f.write("qirn.cfg\nvideomode = 640x480x16\nsound = 1\nloglevel = 4\n")
        out, log = os.path.join(d, "out.wav"), os.path.join(d, "run.log")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="40", QIRN_AUDIO_OUT=out, QIRN_LOG=log)
        r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
        failures = []
        with open(log, errors="replace") as f:
            if "CDROM track 99 out of range.\n" not in f.read():
                failures.append("no out-of-range line in the log")
        with open(out, "rb") as f:
            data = f.read()
        got = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])
        first = next((i for i, v in enumerate(got) if v), None)
        if first is None:
            failures.append("the track is not in the output")
        else:
            at = first // TICK_VALUES * TICK_VALUES
            expected = [0] * at + want
            expected += [0] * (len(got) - len(expected))
            bad = next((i for i in range(len(got)) if got[i] != expected[i]), None)
            if bad is not None:
                failures.append("value %d is %d, the track gives %d (track from value %d)" % (bad, got[bad], expected[bad], at))
        if failures:
            sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
