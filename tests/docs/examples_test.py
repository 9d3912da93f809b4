#!/usr/bin/env python3
"""Every example of the READMEs does what the text around it says: the assembler's source form
in tools/README.md assembles and runs without a script error; its listing example is what
`asm --listing` prints, and the engine names the address the text quotes; the configuration
example of README.md is read without a bad-line report, and the configuration reader reports
exactly the lines the README says it does; the folder of QIRN_SHOTS must exist, as it says."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playing  # noqa: E402

SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
QIRN = os.environ.get("QIRN")
QIRNTOOL = os.environ.get("QIRNTOOL")
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append("%s: %s" % (what, detail))


def tool(*args, cwd=None):
    r = subprocess.run([os.path.abspath(QIRNTOOL)] + list(args), capture_output=True, text=True, cwd=cwd)
    if r.returncode != 0:
        sys.exit("qirntool %s failed: %s" % (" ".join(args), r.stderr))
    return r.stdout


def block_with(path, marker):
    found = [text for _, text, _ in playing.listings(path) if marker in text]
    if len(found) != 1:
        sys.exit("%s: %d blocks hold %r" % (path, len(found), marker))
    return found[0]


def new_game(d, name, cfg="qirn.cfg\n"):
    game = os.path.join(d, name)
    os.mkdir(game)
    open(os.path.join(game, "qirn.cfg"), "w").write(cfg)
    tool("adb", "create", "data.adb", cwd=game)
    return game


def put_text(game, name, text):
    path = os.path.join(game, name + ".txt")
    open(path, "w").write(text)
    tool("adb", "put", "data.adb", name, path, cwd=game)


def source_form_runs(d):
    tools_readme = os.path.join(SOURCE, "tools", "README.md")
    example = block_with(tools_readme, "object hall kind screen")
    game = new_game(d, "form")
    open(os.path.join(game, "hall.qs"), "w").write(example)
    open(os.path.join(game, "lamp.qs"), "w").write("object lamp kind object with 0\n  stop\nend\n")
    tool("asm", "hall.qs", "lamp.qs", "--db", "data.adb", cwd=game)
    put_text(game, "darktext", "It is dark.")
    r, errors = playing.script_errors(QIRN, game, ["hall"], frames=40)
    check("the source form example runs", r.returncode == 0, r.stderr)
    check("the source form example reports no script error", not errors, errors)
    # It has the with slot and the use handler it declares, and the lamp it adds.
    listing = tool("disasm", "--db", "data.adb", "hall", cwd=game)
    check("the example's record keeps its with count", "kind screen with 2" in listing, listing)


def listing_example_is_true(d):
    tools_readme = os.path.join(SOURCE, "tools", "README.md")
    shown = block_with(tools_readme, "0016:   body {")
    source = "".join(line[6:] + "\n" for line in shown.splitlines()[1:])
    game = new_game(d, "listing", "qirn.cfg\nloglevel = 2\n")
    open(os.path.join(game, "main.qs"), "w").write(source)
    printed = tool("asm", "main.qs", "--db", "data.adb", "--listing", cwd=game)
    check("asm --listing prints the example", printed == shown, "\n" + printed)
    r, lines = playing.play(QIRN, game, frames=3)
    m = re.search(r"Error 2 encountered at addr ([0-9a-f]{4}) in object 'main'", open(tools_readme).read())
    quoted = m.group(1) if m else None
    check("the text quotes an engine message", quoted)
    check("the engine names the quoted address",
          quoted and "Error # encountered at addr %s in object 'main'" % re.sub(r"[0-9]+", "#", quoted) in lines,
          sorted(l for l in lines if "encountered" in l))


def configuration_example_is_read(d):
    readme = os.path.join(SOURCE, "README.md")
    example = block_with(readme, "qirn.cfg of my game")
    game = new_game(d, "cfg", example)
    open(os.path.join(game, "main.qs"), "w").write("object main kind screen with 0\n  stop\nend\n")
    tool("asm", "main.qs", "--db", "data.adb", cwd=game)
    r, lines = playing.play(QIRN, game, frames=3)
    check("the configuration example runs", r.returncode == 0, r.stderr)
    check("no line of the configuration example is reported", not [l for l in lines if "Chyba" in l],
          [l for l in lines if "Chyba" in l])
    check("its video mode is used", "DisplayMode: #x#x#" in lines and any("800x600x16" in l for l in
          open(os.path.join(game, "run-2.log"), encoding="latin-1")), "")


# (a configuration line, whether the reader reports it) as the README says
CONFIG_LINES = [
    ("videomode = abc", False),
    ("videomode = 640x480x24", False),
    ("loglevel = x", False),
    ("leftbutton = u", False),
    ("sound = 1x", False),
    ("use_key = NOPE", True),
    ("quit = NOPE", True),
    ("sounds = 1", True),
    ("loglevel", True),
] + [("path = g%d.grp" % i, i >= 20) for i in range(21)]


def configuration_reports_as_said(d):
    game = new_game(d, "cfglines", "qirn.cfg\n" + "".join(line + "\n" for line, _ in CONFIG_LINES))
    open(os.path.join(game, "main.qs"), "w").write("object main kind screen with 0\n  stop\nend\n")
    tool("asm", "main.qs", "--db", "data.adb", cwd=game)
    # The twenty group files that are taken must exist, or the start ends.
    empty = os.path.join(game, "empty")
    open(empty, "w").close()
    for i in range(20):
        tool("group", "pack", "g%d.grp" % i, "x=" + empty, cwd=game)
    r, lines = playing.play(QIRN, game, frames=3, level=1)
    check("the configuration with refused lines runs", r.returncode == 0, r.stdout + r.stderr)
    reports = sorted(int(n) for n in re.findall(r"Chyba na radku ([0-9]+) ", open(os.path.join(game, "run-1.log"),
                                                                                     encoding="latin-1").read()))
    want = [number for number, (_, reported) in enumerate(CONFIG_LINES, 2) if reported]
    check("exactly the refused lines are reported", reports == want, (reports, want))
    check("a video mode that does not read keeps 640x480x8", "DisplayMode: #x#x#" in lines and
          "DisplayMode: 640x480x8" in open(os.path.join(game, "run-1.log"), encoding="latin-1").read())


def region_example_is_read(d):
    """The region text of the `region` command's row: a walk region with a hole, read back by the
    engine's region builtins: its first corner is (0, 300)."""
    row = [l for l in open(os.path.join(SOURCE, "tools", "README.md")) if l.startswith("| `qirntool region ")]
    m = re.search(r'`"([0-9 ;,]+)"`', row[0]) if row else None
    check("the region row has its example", m, row)
    if not m:
        return
    game = new_game(d, "region")
    tool("region", "data.adb", "walk", m.group(1), cwd=game)
    open(os.path.join(game, "main.qs"), "w").write(
        'object main kind screen with 0\n  SetScreenRegion "walk"\n  GetRegionX "walk"\n  GetRegionY "walk"\n'
        '  eq 300\n  jz wrong\n  eq 0\n  jz wrong\n  stop\nwrong:\n  Tell "" "nosuchtext"\n  stop\nend\n')
    tool("asm", "main.qs", "--db", "data.adb", cwd=game)
    r, errors = playing.script_errors(QIRN, game, frames=5)
    check("the region example is read, first corner 0, 300", not errors, errors)


def shots_make_their_folder(d):
    """README.md: a missing QIRN_SHOTS folder is made, with the folders above it."""
    game = new_game(d, "shots")
    open(os.path.join(game, "main.qs"), "w").write("object main kind screen with 0\n  stop\nend\n")
    tool("asm", "main.qs", "--db", "data.adb", cwd=game)
    missing = os.path.join(game, "missing", "below")
    env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="3", QIRN_SHOTS=missing)
    r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True, timeout=60)
    readme = open(os.path.join(SOURCE, "README.md")).read()
    check("the README says a missing shots folder is made", "A missing `DIR` is made" in readme)
    check("the run makes the folder and writes the frames", r.returncode == 0 and
          os.path.exists(os.path.join(missing, "frame-00003.png")), (r.returncode, r.stderr))


def main():
    if not QIRN or not QIRNTOOL:
        print("skipped: QIRN and QIRNTOOL are needed")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as d:
        source_form_runs(d)
        listing_example_is_true(d)
        configuration_example_is_read(d)
        configuration_reports_as_said(d)
        region_example_is_read(d)
        shots_make_their_folder(d)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


main()
