#!/usr/bin/env python3
"""A left click on the headless host runs the info handler of the object under the pointer, and
a click on empty ground walks instead: a small game of its own, with user actions logged."""
import os
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])

SCENE = """
object main kind screen with 0
  body {
    AddObject "box"
    sleep 100
    stop
  }
  stop
end

object box kind object with 0
  SetObjectRegion "boxhit"
  info {
    AddObject "clicked"
    stop
  }
  stop
end

object clicked kind object with 0
  stop
end
"""


CONFIG = "videomode = 640x480x16\nnormalize_speed = 1\nloguseractions = 1\n"


def run(game, events, config=""):
    with open(os.path.join(game, "qirn.cfg"), "w") as f:
        f.write(CONFIG + config)
    with open(os.path.join(game, "c.events"), "w") as f:
        f.write(events)
    log = os.path.join(game, "run.log")
    env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="70", QIRN_EVENTS="c.events", QIRN_LOG=log)
    r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
    with open(log, errors="replace") as f:
        return [line.strip() for line in f if line.startswith(("ua:", "adding object"))]


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        os.mkdir(game)
        with open(os.path.join(game, "scene.qs"), "w") as f:
            f.write(SCENE)
        db = os.path.join(game, "data.adb")
        for args in (["adb", "create", db], ["asm", os.path.join(game, "scene.qs"), "--db", db],
                     ["region", db, "boxhit", "300 200 340 200 340 280 300 280,320 240"]):
            subprocess.run([QIRNTOOL] + args, check=True, capture_output=True)
        failures = []
        # The first screen opens through its curtain (20 frames and the one that ends it), during
        # which clicks are not taken: the events come after it.
        cases = [
            # A scripted click acts at its own point in its frame, whether or not the pointer was
            # moved there before, and wherever an earlier move left it.
            ("click without a move", "40 click left 320 240\n",
             ["adding object box", "ua: box.info charpos(0,0,0)", "adding object clicked"]),
            ("click after a move elsewhere", "35 move 100 100\n40 click left 320 240\n",
             ["adding object box", "ua: box.info charpos(0,0,0)", "adding object clicked"]),
            ("click on the ground without a move", "40 click left 100 120\n",
             ["adding object box", "ua: move 100,120 charpos(0,0,0)"]),
            ("double click without a move", "40 dclick left 320 240\n",
             ["adding object box", "ua: box.info charpos(0,0,0)", "adding object clicked"]),
            # Two clicks with a frame between them, each at its own point.
            ("clicks two frames apart", "40 click left 100 120\n42 click left 320 240\n",
             ["adding object box", "ua: move 100,120 charpos(0,0,0)", "ua: box.info charpos(0,0,0)",
              "adding object clicked"]),

            ("click on the box", "35 move 320 240\n40 click left 320 240\n",
             ["adding object box", "ua: box.info charpos(0,0,0)", "adding object clicked"]),
            ("click beside the box", "35 move 100 100\n40 click left 100 100\n",
             ["adding object box", "ua: move 100,100 charpos(0,0,0)"]),
            # No use handler, and the use click is not the one that walks: nothing happens.
            ("right click on the box", "35 move 320 240\n40 click right 320 240\n", ["adding object box"]),
            # The configuration swaps the buttons: the right button now asks for the info.
            ("swapped buttons", "35 move 320 240\n40 click right 320 240\n41 click left 320 240\n",
             ["adding object box", "ua: box.info charpos(0,0,0)", "adding object clicked"],
             "leftbutton = U\nrightbutton = I\n"),
            # The use click walks on empty ground; the info click there then finds nothing to throw.
            ("moveaction use", "35 move 100 100\n40 click right 100 100\n45 click left 100 100\n",
             ["adding object box", "ua: move 100,100 charpos(0,0,0)"], "moveaction = U\n"),
        ]
        for name, events, want, *config in cases:
            got = run(game, events, *config)
            if got != want:
                failures.append("%s: got %s, want %s" % (name, got, want))
        if failures:
            sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
