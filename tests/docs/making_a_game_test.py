#!/usr/bin/env python3
"""The guide docs/making-a-game.md builds a game that plays: its listings (every fenced block
whose info string names a file) are written out as they stand, its build script makes the game
folder, and the game is played with the guide's own input file and headless command. The
captured frames show what the guide says: the vase's label while the pointer is over it, the
told texts, the garden through the door and the hall again through the gate. Expected colours
are read by ImageMagick from the pictures the build made. The guide's claims about pictures
are checked too: its ImageMagick line makes a picture the engine reads, ImageMagick's default
BMP is not read right, and the default 8-bit display refuses a 24-bit picture."""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playing  # noqa: E402

SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GUIDE = os.path.join(SOURCE, "docs", "making-a-game.md")
QIRN = os.environ.get("QIRN")
QIRNTOOL = os.environ.get("QIRNTOOL")
failures = []

LABEL_BAND = (220, 462, 200, 18)  # the label: centred, its top 18 pixels above the bottom
TOLD_TEXT = (150, 100, 300, 16)  # a told text's first line, at the default place


def check(what, ok, detail=""):
    if not ok:
        failures.append("%s: %s" % (what, detail))


def magick(*args):
    return subprocess.run(["convert"] + list(args), check=True, capture_output=True, text=True).stdout.strip()


def pixel(png, x, y):
    return magick(png, "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:")


def colours(png, box):
    x, y, w, h = box
    return int(magick(png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-unique-colors", "-format", "%w",
                      "info:"))


def same_area(a, b, box):
    x, y, w, h = box
    crop = "%dx%d+%d+%d" % (w, h, x, y)
    r = subprocess.run(["compare", "-metric", "AE", "(", a, "-crop", crop, "+repage", ")",
                        "(", b, "-crop", crop, "+repage", ")", "null:"], capture_output=True, text=True)
    return r.stderr.strip() == "0"


def write_listings(folder):
    names = []
    for info, text, _ in playing.listings(GUIDE):
        words = info.split()
        if len(words) == 2:
            open(os.path.join(folder, words[1]), "w").write(text)
            names.append(words[1])
    return names


def headless_command():
    """The guide's command that plays the game headless: its settings and its arguments."""
    for _, text, _ in playing.listings(GUIDE):
        for line in text.splitlines():
            if line.startswith("QIRN_VIDEO=headless"):
                words = shlex.split(line)
                env = dict(w.split("=", 1) for w in words if "=" in w)
                return env, words[len(env) + 1:]
    sys.exit("the guide has no headless command")


def game_plays(src):
    game = os.path.join(src, "game")
    env_words, args = headless_command()
    shots = os.path.join(game, env_words["QIRN_SHOTS"])
    os.makedirs(shots, exist_ok=True)
    env = dict(os.environ, **env_words)
    env.pop("QIRN_FRAMES", None)
    env["QIRN_LOG"] = os.path.join(game, "play.log")
    r = subprocess.run([QIRN] + args, cwd=game, env=env, capture_output=True, text=True, timeout=300)
    check("the game ends normally", r.returncode == 0, r.stderr)
    check("Escape ends it at frame 240", "headless: frames=240" in r.stderr, r.stderr)
    check("the input file is read without complaint", "play.events" not in r.stderr, r.stderr)

    def shot(n):
        return os.path.join(shots, "frame-%05d.png" % n)

    for n in (35, 60, 100, 175, 235):
        if not os.path.exists(shot(n)):
            failures.append("frame %d was not captured" % n)
            return

    def picture(name, x, y):
        return pixel(os.path.join(game, name), x, y)

    # The hall, the pointer over the vase: the background, the vase, the door and the label.
    check("the hall's wall", pixel(shot(35), 100, 100) == picture("hall.bmp", 100, 100), pixel(shot(35), 100, 100))
    check("the hall's floor", pixel(shot(35), 100, 420) == picture("hall.bmp", 100, 420))
    check("the vase at 200, 250", pixel(shot(35), 205, 255) == picture("vase.bmp", 5, 5), pixel(shot(35), 205, 255))
    check("not left of it", pixel(shot(35), 198, 255) == picture("hall.bmp", 198, 255))
    check("the door at 480, 180", pixel(shot(35), 500, 300) == picture("door.bmp", 20, 120))
    check("the vase's label shows", colours(shot(35), LABEL_BAND) > 1)
    check("no text is told yet", colours(shot(35), TOLD_TEXT) == 1)
    # A left click tells the vase's text; meanwhile nothing is hovered, so no label.
    check("the vase's text is told", colours(shot(60), TOLD_TEXT) > 1)
    check("no label while a text is told", colours(shot(60), LABEL_BAND) == 1)
    # A right click tells the other text.
    check("the use text is told", colours(shot(100), TOLD_TEXT) > 1)
    check("and it is another text", not same_area(shot(60), shot(100), TOLD_TEXT))
    # The door leads to the garden, with the gate and its label.
    check("the garden's sky", pixel(shot(175), 300, 100) == picture("garden.bmp", 300, 100), pixel(shot(175), 300, 100))
    check("the gate at 60, 200", pixel(shot(175), 65, 205) == picture("gate.bmp", 5, 5))
    check("the gate's label shows", colours(shot(175), LABEL_BAND) > 1)
    check("the gate's label is not the vase's", not same_area(shot(35), shot(175), LABEL_BAND))
    # The gate leads back to the hall, which keeps its vase and shows its label again.
    check("the hall again", pixel(shot(235), 100, 100) == picture("hall.bmp", 100, 100))
    check("the vase is still there", pixel(shot(235), 205, 255) == picture("vase.bmp", 5, 5))
    check("its label again", same_area(shot(35), shot(235), LABEL_BAND))

    events = open(os.path.join(src, env_words["QIRN_EVENTS"].replace("../", ""))).read()
    r, errors = playing.script_errors(QIRN, game, frames=240, events=events)
    check("the game reports no script error", not errors, errors)


def log_of(game, frames=40):
    """The run's log at level 2, whole."""
    playing.play(QIRN, game, frames=frames, level=2)
    return open(os.path.join(game, "run-2.log"), encoding="latin-1").read()


def messages_are_as_quoted(src):
    """The messages the guide quotes are the engine's, for the mistakes it names."""
    game = os.path.join(src, "game")
    tool = os.path.abspath(QIRNTOOL)
    # Without its videomode line the game runs in 640x480x8, which refuses 24-bit pictures.
    cfg = os.path.join(game, "qirn.cfg")
    kept = open(cfg).read()
    open(cfg, "w").write("".join(l for l in kept.splitlines(True) if not l.startswith("videomode")))
    check("the 8-bit default refuses the 24-bit pictures", "BMP not loaded compr:0, depth:24" in log_of(game))
    open(cfg, "w").write(kept)
    # A text given for a text's name.
    hall = open(os.path.join(src, "hall.qs")).read()
    wrong = os.path.join(src, "wrong.qs")
    open(wrong, "w").write(hall.replace('Tell "" "vaselook"', 'Tell "" "It is dark."'))
    subprocess.run([tool, "asm", wrong, "--db", os.path.join(game, "data.adb")], check=True, capture_output=True)
    r, errors = playing.script_errors(QIRN, game, frames=60, events="30 click left 230 290\n")
    check("a text for a text's name is reported as the guide says", "Cannot find text name 'It is dark.'." in errors,
          errors)
    # A picture whose name has no record.
    subprocess.run([tool, "adb", "delete", os.path.join(game, "data.adb"), "vasepic"], check=True, capture_output=True)
    check("a missing picture name is reported as the guide says",
          "Cannot find picture name vasepic in object vase." in log_of(game))


def pictures_are_as_said(d):
    line = [text for _, text, _ in playing.listings(GUIDE) if text.startswith("convert ") and "BMP3:" in text]
    check("the guide has its ImageMagick line", len(line) == 1, line)
    if not line:
        return
    subprocess.run(line[0], shell=True, cwd=d, check=True)
    made = shlex.split(line[0])[-1].split(":", 1)[1]
    tool = os.path.abspath(QIRNTOOL)
    r = subprocess.run([tool, "pic", made, "--depth", "32", "--out", "made.ppm"], cwd=d, capture_output=True, text=True)
    check("the engine reads the picture of the ImageMagick line", r.returncode == 0, r.stderr)
    if r.returncode == 0:
        check("in its colour", pixel(os.path.join(d, "made.ppm"), 3, 3) == pixel(os.path.join(d, made), 3, 3))
    r = subprocess.run([tool, "pic", made, "--depth", "8", "--out", "made8.ppm"], cwd=d, capture_output=True, text=True)
    check("an 8-bit display refuses a 24-bit BMP", r.returncode == 1, r.stderr)
    # ImageMagick's default BMP (version 5) of a picture of many colours loads, but shifted.
    magick("-size", "64x48", "gradient:red-blue", os.path.join(d, "default.bmp"))
    magick("-size", "64x48", "gradient:red-blue", "-type", "TrueColor", "-compress", "none",
           "BMP3:" + os.path.join(d, "plain.bmp"))
    for name in ("default", "plain"):
        subprocess.run([tool, "pic", name + ".bmp", "--depth", "32", "--out", name + ".ppm"], cwd=d, check=True,
                       capture_output=True)
    check("ImageMagick's default BMP is not read right",
          not same_area(os.path.join(d, "default.ppm"), os.path.join(d, "plain.ppm"), (0, 0, 64, 48)))
    check("its BMP3 form is read as drawn",
          same_area(os.path.join(d, "plain.ppm"), os.path.join(d, "plain.bmp"), (0, 0, 64, 48)))


def main():
    if not QIRN or not QIRNTOOL:
        print("skipped: QIRN and QIRNTOOL are needed")
        sys.exit(77)
    for t in ("convert", "compare", "sh"):
        if not shutil.which(t):
            print("skipped: %s is missing" % t)
            sys.exit(77)
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "twoscreens")
        os.mkdir(src)
        names = write_listings(src)
        for need in ("qirn.cfg", "hall.qs", "garden.qs", "records.txt", "regions.txt", "build.sh", "play.events"):
            check("the guide shows %s" % need, need in names, names)
        r = subprocess.run(["sh", "build.sh", os.path.abspath(QIRNTOOL)], cwd=src, capture_output=True, text=True)
        check("the guide's build script", r.returncode == 0, r.stderr)
        if r.returncode == 0:
            game_plays(src)
            messages_are_as_quoted(src)
        pictures_are_as_said(d)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


main()
