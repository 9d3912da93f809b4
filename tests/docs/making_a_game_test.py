#!/usr/bin/env python3
"""The guide docs/making-a-game.md builds a game that plays: its listings (every fenced block
whose info string names a file) are written out as they stand, its build script makes the game
folder, and the game is played with the guide's own input file and headless command. The
captured frames show what the guide says: the vase's label while the pointer is over it, the
told texts, the garden through the door and the hall again through the gate. Expected colours
are read by ImageMagick from the pictures the build made. The guide's claims about pictures
are checked too: its ImageMagick line makes a picture the engine reads, ImageMagick's default
BMP is not read right, and the default 8-bit display refuses a 24-bit picture. Its last section
(an inventory, a choice and a dialog, added by more.sh) is played with its own input: the key
is picked up, taken from the inventory, put back by its throw handler and used on the box, the
choice and the dialog show their lines where the guide says; and the two silent mistakes it
warns of (a dialog text without its zero byte, a with handler without a slot) do what it says."""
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


def headless_command(events="play.events"):
    """The guide's command that plays the game headless with that input: its settings and its
    arguments."""
    for _, text, _ in playing.listings(GUIDE):
        for line in text.splitlines():
            if line.startswith("QIRN_VIDEO=headless") and "QIRN_EVENTS=../%s " % events in line:
                words = shlex.split(line)
                env = dict(w.split("=", 1) for w in words if "=" in w)
                return env, words[len(env) + 1:]
    sys.exit("the guide has no headless command for %s" % events)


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
    # What is told instead is that message, 52 characters of 8 pixels: far wider than the vase's text.
    check("the guide quotes what is told instead", "\"QIRN_INTERNAL: Cannot find text name 'It is dark.'.\"" in
          open(GUIDE).read())
    shots = os.path.join(game, "wrong")
    playing.play(QIRN, game, frames=40, events="30 click left 230 290\n", shots=shots, shot_frames=[35])
    check("the message is told in its place", colours(os.path.join(shots, "frame-00035.png"), (150 + 8 * 45, 100, 48, 16)) > 1)
    # Declarations without their stop: the assembler warns, the engine runs past the code.
    door = hall[hall.index("object door "):]
    cut = door[:door.rindex("  stop\nend")] + "end\n"
    check("the door's declarations end with a stop of their own", cut != door)
    open(wrong, "w").write(cut)
    r = subprocess.run([tool, "asm", wrong, "--db", os.path.join(game, "data.adb")], capture_output=True, text=True)
    check("the assembler warns of declarations without stop", "warning: the declarations of object door" in r.stderr,
          r.stderr)
    r, errors = playing.script_errors(QIRN, game, frames=20)
    check("the engine runs past them as the guide says", "Invalid instruction pointer in object door" in errors, errors)
    subprocess.run([tool, "asm", os.path.join(src, "hall.qs"), "--db", os.path.join(game, "data.adb")], check=True,
                   capture_output=True)
    # A picture whose name has no record.
    subprocess.run([tool, "adb", "delete", os.path.join(game, "data.adb"), "vasepic"], check=True, capture_output=True)
    check("a missing picture name is reported as the guide says",
          "Cannot find picture name vasepic in object vase." in log_of(game))


OWL_SAYS = (100, 50, 150, 16)  # the owl's dialog lines: the region owlsays
# The lines of a choice, or of a two-line text: the second band lies below the box of one line
# (4 pixels larger than its text on every side).
CHOICE_LINES = [(150, 100, 200, 16), (150, 121, 200, 10)]
CENTRE_CELL, LAST_CELL = (319, 240), (583, 418)  # the middle of the inventory's cells 17 and 34
TOLD_ONLY = (150, 100, 150, 16)  # the default place, clear of the owl's lines


def built_with_more(d, name):
    """A fresh game folder made by build.sh and then more.sh."""
    src = os.path.join(d, name)
    os.mkdir(src)
    write_listings(src)
    for script in ("build.sh", "more.sh"):
        r = subprocess.run(["sh", script, os.path.abspath(QIRNTOOL)], cwd=src, capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("the guide's %s: %s" % (script, r.stderr))
            return None
    return src


def more_plays(d):
    """The inventory, the choice and the dialog of the guide's last section, played with its input:
    every frame is captured, and the guide's own frames show what it says they show."""
    src = built_with_more(d, "more")
    if not src:
        return
    game = os.path.join(src, "game")
    env_words, args = headless_command("more.events")
    shots = os.path.join(game, env_words["QIRN_SHOTS"])
    os.makedirs(shots, exist_ok=True)
    env = dict(os.environ, **env_words)
    env.pop("QIRN_SHOT_FRAMES")
    env.pop("QIRN_FRAMES", None)
    r = subprocess.run([QIRN] + args, cwd=game, env=env, capture_output=True, text=True, timeout=300)
    check("the extended game ends normally", r.returncode == 0 and "headless: frames=560" in r.stderr, r.stderr)
    check("its input is read without complaint", "more.events" not in r.stderr, r.stderr)

    def shot(n):
        return os.path.join(shots, "frame-%05d.png" % n)

    if not all(os.path.exists(shot(n)) for n in (35, 560 - 1)):
        failures.append("the extended game's frames were not captured")
        return

    def at(n, point, picture):
        x, y = point
        return pixel(shot(n), x, y) == pixel(os.path.join(game, picture), 3, 3)

    def shows_text(n, box):
        return colours(shot(n), box) > 1

    key = (105, 425)
    check("the key lies on the floor", at(35, key, "key.bmp"), pixel(shot(35), *key))
    check("the key's label", shows_text(35, LABEL_BAND))
    check("picked up, it is gone from the floor", pixel(shot(55), *key) == pixel(os.path.join(game, "hall.bmp"), *key))
    # The guide's frame 95: the inventory, the note in the centre cell, the key in the last one.
    check("the inventory screen", at(95, (100, 100), "inv.bmp"), pixel(shot(95), 100, 100))
    check("the first item in the centre cell", at(95, CENTRE_CELL, "note.bmp"), pixel(shot(95), *CENTRE_CELL))
    check("the key in the bottom right cell", at(95, LAST_CELL, "key.bmp"), pixel(shot(95), *LAST_CELL))
    # Frame 109: the pointer has left the cell (for the closing click); the key is on the cursor.
    check("a right click takes the key", at(109, LAST_CELL, "inv.bmp"), pixel(shot(109), *LAST_CELL))
    check("a left click with the key held is no exit", at(155, (300, 100), "hall.bmp"), pixel(shot(155), 300, 100))
    check("used on the vase, the key is back in its cell", at(215, LAST_CELL, "key.bmp"), pixel(shot(215), *LAST_CELL))
    check("and taken again", at(229, LAST_CELL, "inv.bmp"))
    # The guide's frame 280: the box's text; its ';' makes two lines.
    check("the key opens the box", all(shows_text(280, b) for b in CHOICE_LINES))
    # The guide's frame 330: the owl's question, its two parts as two lines.
    check("the owl's choice shows two lines", all(shows_text(330, b) for b in CHOICE_LINES))
    check("the choice is not the box's text", not same_area(shot(280), shot(330), CHOICE_LINES[0]))
    # The dialog: the owl's line beside the owl (the guide's frame 350), the player's at the
    # default place, the owl's again, and then nothing more.
    told = []
    for n in range(341, 450):
        now = ("owl" if shows_text(n, OWL_SAYS) else "") + ("me" if shows_text(n, TOLD_ONLY) else "")
        if now and (not told or told[-1] != now):
            told.append(now)
    check("the dialog's lines, by speaker", told == ["owl", "me", "owl"], told)
    check("frame 350 shows the owl's first line", shows_text(350, OWL_SAYS) and not shows_text(350, TOLD_ONLY))
    # The second line of the choice: the owl says good night in one line, and no dialog runs.
    check("the second choice is answered", shows_text(480, TOLD_ONLY) and not shows_text(480, CHOICE_LINES[1])
          and not shows_text(480, OWL_SAYS))
    check("the key was used up", at(530, LAST_CELL, "inv.bmp") and at(530, CENTRE_CELL, "note.bmp"))
    events = open(os.path.join(src, "more.events")).read()
    r, errors = playing.script_errors(QIRN, game, frames=560, events=events)
    # A cursor picture is tried as an animation first, as the guide says.
    cursor_tries = ["Loading animation %s.bmp :#" % n for n in ("key", "note")]
    check("the guide names the cursor picture's log line", "\"Loading animation key.bmp :1\"" in open(GUIDE).read())
    check("the extended game reports no script error", [e for e in errors if e not in cursor_tries] == [], errors)


def more_mistakes_are_as_said(d):
    """The two silent mistakes the guide warns of: a dialog text without its zero byte, and a
    with handler without a "with" slot."""
    src = built_with_more(d, "mistakes")
    if not src:
        return
    game = os.path.join(src, "game")
    db = os.path.join(game, "data.adb")
    tool = os.path.abspath(QIRNTOOL)
    events = open(os.path.join(src, "more.events")).read()
    for record, message in (("owldialog", "Dialog text owldialog has no terminating zero."),
                            ("owldef", "Dialog definition owldef has no terminating zero.")):
        subprocess.run([tool, "adb", "put", db, record, os.path.join(src, record.replace("owl", "owl."))],
                       check=True, capture_output=True)
        r, errors = playing.script_errors(QIRN, game, frames=360, events=events)
        check("a dialog record without its zero byte is reported as the guide says", message in errors, errors)
        whole = os.path.join(src, "whole.tmp")
        open(whole, "wb").write(open(os.path.join(src, record.replace("owl", "owl.")), "rb").read() + b"\0")
        subprocess.run([tool, "adb", "put", db, record, whole], check=True, capture_output=True)
    more = open(os.path.join(src, "more.qs")).read()
    open(os.path.join(src, "more.qs"), "w").write(more.replace("object box kind object with 1", "object box kind object with 0"))
    r = subprocess.run([tool, "asm", "more.qs", "--db", db], cwd=src, capture_output=True, text=True)
    check("the assembler warns of a with handler without a slot", r.returncode == 0 and
          "more.qs:%d: warning:" % (more.splitlines().index("  with \"key\" {") + 1) in r.stderr, r.stderr)
    shots = os.path.join(game, "slotless")
    playing.play(QIRN, game, frames=290, events=events, shots=shots, shot_frames=[280])
    check("without a slot the box's with handler never runs",
          not shows_any(os.path.join(shots, "frame-00280.png"), CHOICE_LINES))


def inventory_keys_are_as_said(d):
    """The inventory_key closes the inventory but does not open it; Escape closes it too, and
    only a second Escape ends the game."""
    src = built_with_more(d, "keys")
    if not src:
        return
    game = os.path.join(src, "game")
    with open(os.path.join(game, "qirn.cfg"), "a") as cfg:
        cfg.write("inventory_key = I\n")
    shots = os.path.join(game, "keys")
    events = "20 key I\n60 click left 2 2\n100 key I\n140 click left 2 2\n180 key ESCAPE\n220 key ESCAPE\n"
    r, _ = playing.play(QIRN, game, frames=300, events=events, shots=shots, shot_frames=[50, 90, 130, 170, 210])
    inv = pixel(os.path.join(game, "inv.bmp"), 100, 100)
    shown = [pixel(os.path.join(shots, "frame-%05d.png" % n), 100, 100) == inv for n in (50, 90, 130, 170, 210)]
    check("the inventory_key closes but does not open; Escape closes", shown == [False, True, False, True, False],
          shown)
    check("the second Escape ends the game", "headless: frames=220" in r.stderr, r.stderr)


def counts_are_as_said(d):
    """An item put in twice is counted in its cell once the inventory has been opened, and the
    second one is lost before that: the floor key here goes in twice, picked up before or after
    a first look into the inventory."""
    count = (88 * 6 + 30, 89 * 4 + 27, 16, 16)  # where the count of the last cell is drawn
    pick_up = "80 click right 120 428\n110 click left 2 2\n"
    for opened_first, events in ((True, "20 click left 2 2\n50 click left 2 2\n" + pick_up), (False, pick_up)):
        src = built_with_more(d, "count%d" % opened_first)
        if not src:
            return
        more = os.path.join(src, "more.qs")
        twice = '    InventoryInsert "key"\n    InventoryInsert "key"\n    RemoveObject "floorkey"\n'
        text = open(more).read().replace('    InventoryInsert "key"\n    RemoveObject "floorkey"\n', twice)
        check("the floor key's use handler is as the guide shows it", twice in text)
        open(more, "w").write(text)
        subprocess.run([os.path.abspath(QIRNTOOL), "asm", "more.qs", "--db", "game/data.adb"], cwd=src, check=True,
                       capture_output=True)
        game = os.path.join(src, "game")
        shots = os.path.join(game, "count")
        playing.play(QIRN, game, frames=160, events=events, shots=shots, shot_frames=[150])
        drawn = colours(os.path.join(shots, "frame-00150.png"), count) > 1
        check("two keys are counted only when the inventory was opened first (%s)" % opened_first,
              drawn == opened_first)


def dialog_runs_again(d):
    """Asked twice for the dialog, the owl talks twice: its dialog object removes itself at the
    end, as the guide says it must; left on the screen, the second dialog never says a word."""
    talks = "20 click right 60 65\n40 click left 160 104\n200 click right 60 65\n220 click left 160 104\n"
    second = list(range(221, 320))
    for removed in (True, False):
        src = built_with_more(d, "again%d" % removed)
        if not src:
            return
        if not removed:
            more = os.path.join(src, "more.qs")
            text = open(more).read()
            kept = text.replace('    RemoveObject "owltalk"', "    nop")
            check("the dialog's object removes itself", kept != text)
            open(more, "w").write(kept)
            subprocess.run([os.path.abspath(QIRNTOOL), "asm", "more.qs", "--db", "game/data.adb"], cwd=src,
                           check=True, capture_output=True)
        game = os.path.join(src, "game")
        shots = os.path.join(game, "again")
        playing.play(QIRN, game, frames=330, events=talks, shots=shots, shot_frames=second)
        said = any(colours(os.path.join(shots, "frame-%05d.png" % n), OWL_SAYS) > 1 for n in second[::5])
        check("the second dialog %s" % ("talks" if removed else "stays silent without the removal"), said == removed)


def shows_any(png, boxes):
    return any(colours(png, b) > 1 for b in boxes)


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
        more_plays(d)
        more_mistakes_are_as_said(d)
        inventory_keys_are_as_said(d)
        counts_are_as_said(d)
        dialog_runs_again(d)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


main()
