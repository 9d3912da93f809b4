#!/usr/bin/env python3
"""qirntool as a newcomer meets it: asking for help, numbers that do not fit their operand,
every error of a file reported in one run, and `pic` telling a missing file from one it
cannot read. The record bytes expected here are written out from the opcode table by hand."""
import os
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
        pic_says_why(d)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


main()
