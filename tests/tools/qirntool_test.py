#!/usr/bin/env python3
"""qirntool as a newcomer meets it: asking for help, numbers that do not fit their operand,
every error of a file reported in one run, and `pic` telling a missing file from one it
cannot read. The record bytes expected here are written out from the opcode table by hand."""
import os
import re
import struct
import subprocess
import sys
import tempfile

QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
failures = []


def run(args, cwd=None):
    return subprocess.run([QIRNTOOL] + args, capture_output=True, text=True, cwd=cwd)


def check(what, ok, detail=""):
    if not ok:
        failures.append("%s: %s" % (what, detail))


def help_is_an_answer():
    for word in ("help", "--help", "-h"):
        r = run([word])
        check("qirntool %s status" % word, r.returncode == 0, r.returncode)
        check("qirntool %s prints the usage on stdout" % word, "usage: qirntool" in r.stdout and "asm" in r.stdout,
              r.stdout)
    r = run([])
    check("qirntool alone is wrong usage", r.returncode == 2 and "usage: qirntool" in r.stderr, (r.returncode, r.stderr))
    r = run(["frobnicate"])
    check("an unknown command is wrong usage", r.returncode == 2 and "unknown command" in r.stderr, r.stderr)


# (source line, the error expected for it, or None when it assembles)
LINES = [
    ("push 99999999999999", "number 99999999999999 out of range"),
    ("push 99999999999999999999999", "out of range"),
    ("push -2147483649", "out of range"),
    ("push 2147483647", None),
    ("push 0xFFFFFFFF", None),  # the bits of -1
    ("getvar8 256", "number 256 out of range (0..255)"),
    ("getvar8 255", None),
    ("getvar16 65536", "number 65536 out of range (0..65535)"),
    ("jz 32768", "number 32768 out of range (-32768..32767)"),
    ("jmp -32768", None),
    ("body 40000", "out of range (-32768..32767)"),
    ("bytes 256", "bad byte 256"),
    ("op 256", "op needs a number 0..255"),
    ("frobnicate", "unknown opcode frobnicate"),
    ("jmp nowhere", "unknown label nowhere"),
]


def out_of_range_numbers_are_errors(d):
    src = os.path.join(d, "ranges.qs")
    with open(src, "w") as f:
        f.write("object ranges kind object with 0\n")
        for text, _ in LINES:
            f.write("  %s\n" % text)
        f.write("end\nobject after kind thing\n  stop\nend\n")
    db = os.path.join(d, "r.adb")
    r = run(["asm", src, "--db", db])
    check("asm with errors fails", r.returncode == 1, r.returncode)
    errors = [l for l in r.stderr.splitlines() if l.startswith("qirntool asm: ")]
    want = [("qirntool asm: %s:%d: " % (src, i + 2), e) for i, (_, e) in enumerate(LINES) if e]
    want.append(("qirntool asm: %s:%d: " % (src, len(LINES) + 3), "bad kind thing"))
    check("one error a wrong line, in line order", len(errors) == len(want), "\n".join(errors))
    for got, (place, what) in zip(errors, want):
        check("error line", got.startswith(place) and what in got, "%r is not %r with %r" % (got, place, what))
    check("nothing is written after an error", not os.path.exists(db))

    # The lines that were right assemble to what the opcode table gives them.
    good = os.path.join(d, "good.qs")
    with open(good, "w") as f:
        f.write("object good kind object with 0\n  push 2147483647\n  push 0xFFFFFFFF\n  getvar8 255\nend\n")
    r = run(["asm", good, "--db", db])
    check("the good lines assemble", r.returncode == 0, r.stderr)
    r = run(["disasm", "--db", db, "good"])
    check("push32 keeps 2147483647", "push32 2147483647" in r.stdout, r.stdout)
    check("0xFFFFFFFF is pushed as -1", "push8 -1" in r.stdout, r.stdout)


def errors_stop_at_a_sensible_number(d):
    src = os.path.join(d, "many.qs")
    with open(src, "w") as f:
        f.write("object many kind object with 0\n" + "".join("  nope%d\n" % i for i in range(50)) + "end\n")
    r = run(["asm", src, "--db", os.path.join(d, "m.adb")])
    lines = r.stderr.splitlines()
    check("at most 20 errors and a last line that says so", len(lines) == 21 and "too many errors" in lines[-1],
          "%d lines, last %r" % (len(lines), lines[-1] if lines else ""))


def errors_of_every_file(d):
    a, b = os.path.join(d, "a.qs"), os.path.join(d, "b.qs")
    open(a, "w").write("object a\n  nope\nend\n")
    open(b, "w").write("object b\n  push 1 2\nend\n")
    r = run(["asm", a, b, "--db", os.path.join(d, "ab.adb")])
    check("both files' errors", "a.qs:2: unknown opcode nope" in r.stderr and "b.qs:2: push needs one value" in r.stderr,
          r.stderr)


# (source, the one error expected: line and text)
MISTAKES = [
    # A misspelt handler is named as a handler, not as an opcode.
    ("object lamp kind object with 0\n  inof {\n    stop\n  }\n  stop\nend\n",
     (2, "unknown handler inof (body, info, use")),
    ('object lamp kind object with 1\n  wiht "key" { stop }\nend\n', (2, "unknown handler wiht")),
    # A missing end is the open object's, reported at its line; the next object is read as usual.
    ("; two objects\nobject lamp kind object with 0\n  stop\n\nobject door kind object with 0\n  stop\nend\n",
     (2, "object lamp has no end (the next object begins at line 5)")),
    ("object lamp kind object with 0\n  stop\n", (1, "object lamp has no end")),
]


def mistakes_are_named_where_they_are(d):
    for i, (text, (line, what)) in enumerate(MISTAKES):
        src = os.path.join(d, "mistake%d.qs" % i)
        open(src, "w").write(text)
        r = run(["asm", src, "--db", os.path.join(d, "mistake.adb")])
        want = "qirntool asm: %s:%d: %s" % (src, line, what)
        check("mistake %d" % i, r.returncode == 1 and r.stderr.splitlines()[:1] and
              r.stderr.splitlines()[0].startswith(want) and len(r.stderr.splitlines()) == 1, r.stderr)


# (source, the lines whose with handler finds no "with" slot): the engine keeps a slot for each
# name in declaration order, a name given again (in any case) taking none.
WITH_SLOTS = [
    ('object box kind object with 0\n  with "key" {\n    stop\n  }\n  stop\nend\n', [2]),
    ('object box kind object with 1\n  with "key" { stop }\n  with "nail" { stop }\n  with "pin" { stop }\n'
     '  stop\nend\n', [3, 4]),
    ('object box kind object with 1\n  with "key" { stop }\n  with "KEY" { stop }\n  stop\nend\n', []),
    ('object box kind object with 2\n  with "key" { stop }\n  stop\nend\n', []),
]


def slotless_with_handlers_are_warned_of(d):
    for i, (text, lines) in enumerate(WITH_SLOTS):
        src = os.path.join(d, "slots%d.qs" % i)
        open(src, "w").write(text)
        db = os.path.join(d, "slots%d.adb" % i)
        r = run(["asm", src, "--db", db])
        warned = [int(m) for m in re.findall(r"^qirntool asm: %s:([0-9]+): warning: object box has [0-9]+ \"with\" slot"
                                             % re.escape(src), r.stderr, re.M)]
        check("with slots %d: a warning, not an error" % i, r.returncode == 0 and os.path.exists(db), r.stderr)
        check("with slots %d: the handlers without a slot" % i, warned == lines, r.stderr)


# (source, the line of the `end` warned of): declarations that do not end with stop (or a jump)
# run past the code; raw code is left as it is written.
ENDINGS = [
    ('object door kind object with 0\n  SetObjectText "doorlabel"\n  info {\n    stop\n  }\nend\n', 6),
    ("object empty kind object with 0\nend\n", 2),
    ('object note kind object with 0\n  push 1\nend\n', 3),
    ("object door kind object with 0\n  info { stop }\n  stop\nend\n", None),
    ("object loop kind object with 0\nagain:\n  yield\n  jmp again\nend\n", None),
    ("object raw kind object with 0\n  bytes 9\nend\n", None),
    ("object raw kind object with 0\n  op 16\nend\n", None),
]


def declarations_without_stop_are_warned_of(d):
    for i, (text, line) in enumerate(ENDINGS):
        src = os.path.join(d, "ending%d.qs" % i)
        open(src, "w").write(text)
        r = run(["asm", src, "--db", os.path.join(d, "ending%d.adb" % i)])
        warned = [int(m) for m in re.findall(r"^qirntool asm: %s:([0-9]+): warning: the declarations of object [a-z]+ "
                                             r"do not end with stop" % re.escape(src), r.stderr, re.M)]
        check("ending %d: a warning, not an error" % i, r.returncode == 0, r.stderr)
        check("ending %d: warned at its end" % i, warned == ([line] if line else []), r.stderr)


# The second drop fails on an empty stack; the engine names its address.
FAILING = """object main kind screen with 0
  body {
    push 1
    drop
    drop
    stop
  }
  stop
end
"""


def addresses_match_the_engine(d):
    qirn = os.environ.get("QIRN")
    if not qirn:
        return
    game = os.path.join(d, "failing")
    os.mkdir(game)
    open(os.path.join(game, "qirn.cfg"), "w").write("qirn.cfg\nloglevel = 2\n")
    src = os.path.join(game, "main.qs")
    open(src, "w").write(FAILING)
    db = os.path.join(game, "data.adb")
    listing = run(["asm", src, "--db", db, "--listing"])
    check("asm --listing", listing.returncode == 0, listing.stderr)
    env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="3", QIRN_LOG=os.path.join(game, "run.log"))
    env.pop("QIRN_EVENTS", None)
    subprocess.run([qirn], cwd=game, env=env, capture_output=True)
    log = open(os.path.join(game, "run.log"), errors="replace").read()
    m = re.search(r"Error 2 encountered at addr ([0-9a-f]{4}) in object 'main'", log)
    check("the engine names the failing address", m, log[-2000:])
    if not m:
        return
    addr = m.group(1)
    # The listing puts that address beside the source line of the second drop (line 5).
    lines = listing.stdout.splitlines()
    check("the listing's address of line 5", len(lines) > 5 and lines[5] == addr + ":     drop", listing.stdout)
    check("lines without code have no address", lines[1] == "      object main kind screen with 0", lines[:2])
    dis = run(["disasm", "--db", db, "main"])
    check("disasm prints the address", re.search(r"^%s:\s+drop$" % addr, dis.stdout, re.M), dis.stdout)
    # The printed form, addresses and all, assembles to the same record.
    again = os.path.join(d, "again.qs")
    open(again, "w").write(dis.stdout)
    db2 = os.path.join(d, "again.adb")
    r = run(["asm", again, "--db", db2])
    check("disasm output assembles", r.returncode == 0, r.stderr)
    check("to the same record", run(["adb", "get", db, "main", os.path.join(d, "a.bin")]).returncode == 0 and
          run(["adb", "get", db2, "main", os.path.join(d, "b.bin")]).returncode == 0 and
          open(os.path.join(d, "a.bin"), "rb").read() == open(os.path.join(d, "b.bin"), "rb").read())


def opcode_reference_is_current(d):
    """docs/opcodes.md is what `qirntool opcodes` prints, and that command fails when its rows and
    the assembler's opcode table differ (a row missing, left over, or with another number of
    arguments or results)."""
    source = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    r = run(["opcodes"])
    check("qirntool opcodes", r.returncode == 0, r.stderr)
    committed = open(os.path.join(source, "docs", "opcodes.md")).read()
    check("docs/opcodes.md is the output of qirntool opcodes (run it again and commit)", r.stdout == committed)
    # Every valid opcode has its row: 256 less the invalid 0..7, 9, 10, 70, 84, 254 and 255.
    rows = re.findall(r"^\| ([0-9]+) \| `([A-Za-z0-9]+)` \|", r.stdout, re.M)
    invalid = set(range(8)) | {9, 10, 70, 84, 254, 255}
    check("one row per valid opcode", sorted(int(n) for n, _ in rows) == sorted(set(range(256)) - invalid),
          len(rows))
    # The names are the assembler's, and each row's name and number are one opcode: the name
    # and "op NUMBER" assemble to instructions that disassemble to the same name.
    rows = re.findall(r"^\| ([0-9]+) \| `([A-Za-z0-9]+)` \| ([^|]*) \|", r.stdout, re.M)
    operands = {"": "", "label": " here", "block": " 0", "u16, distance": " 0 0"}
    src = os.path.join(d, "names.qs")
    with open(src, "w") as f:
        f.write("object names kind object with 0\nhere:\n")
        for number, name, operand in rows:
            given = operands.get(operand.strip(), " 0")
            f.write("  %s%s\n  op %s%s\n" % (name, given, number, given))
        f.write("end\n")
    db = os.path.join(d, "names.adb")
    a = run(["asm", src, "--db", db])
    check("every name of the reference assembles", a.returncode == 0, a.stderr)
    if a.returncode == 0:
        listing = run(["disasm", "--db", db, "names"]).stdout
        names = [line.split()[1] for line in listing.splitlines() if re.match(r"^[0-9a-f]{4}:", line)]
        want = [name for _, name, _ in rows for _ in (0, 1)]
        check("to its own opcode", names == want, [x for x in zip(names, want) if x[0] != x[1]][:3])


def pic_says_why(d):
    open(os.path.join(d, "notes.bmp"), "w").write("not a picture at all\n")
    cases = [
        (["pic", "missing.bmp"], "missing.bmp: no such file"),
        (["pic", "notes.bmp"], "notes.bmp: not a picture the engine can read"),
        (["pic", "notes.bmp", "--frames"], "notes.bmp: not an animation the engine can read"),
        (["pic", os.path.join(d, "notes.bmp")], "a name inside the current folder is needed"),
    ]
    for args, want in cases:
        r = run(args + ["--depth", "16", "--out", "x.ppm"], cwd=d)
        check("qirntool %s" % " ".join(args), r.returncode == 1 and want in r.stderr, (r.returncode, r.stderr))


def main():
    with tempfile.TemporaryDirectory() as d:
        help_is_an_answer()
        out_of_range_numbers_are_errors(d)
        errors_stop_at_a_sensible_number(d)
        errors_of_every_file(d)
        mistakes_are_named_where_they_are(d)
        slotless_with_handlers_are_warned_of(d)
        declarations_without_stop_are_warned_of(d)
        addresses_match_the_engine(d)
        opcode_reference_is_current(d)
        pic_says_why(d)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


main()
