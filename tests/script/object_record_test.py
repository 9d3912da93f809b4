#!/usr/bin/env python3
"""Object records written by `qirntool asm`, read back by a reader of its own that knows only the
byte layout of the record and its header; and the assembler's round trip through `qirntool disasm`."""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import adb  # noqa: E402

QIRNTOOL = os.environ["QIRNTOOL"]

SOURCE = r'''
; two objects in one file
object hall kind screen with 0
  body {
    push "lamp"
    AddObject
    stop
  }
end

object "lamp" kind object with 2
  string "unused"
  with "key" {
    Tell "" "It is locked."
    stop
  }
  with "oil" { stop }
  trap "dark" { yield }
  onkey "F1" { stop }
  push 70000
  push -2
  get "level"
  jz off
  jmp off
off:
  bytes 9
end
'''


def parse_record(rec):
    head, t, c, has_code = struct.unpack_from("<HHhB", rec, 0)
    assert len(rec) == 7 + t + c, "size is t + c + 7"
    assert has_code == 1
    code = rec[7 + t:]
    assert code[0] == 8, "leading jump"
    dist, = struct.unpack_from("<h", code, 3)
    h = 5
    kind, withs, x, n = struct.unpack_from("<iHHh", code, h)
    table = h + x + 17
    strings = []
    for i in range(n):
        off, = struct.unpack_from("<H", code, table + 4 * i)
        at = table + off
        end = code.index(b"\0", at)
        strings.append(code[at:end].decode())
    return {"kind": kind, "with": withs, "table": table, "strings": strings, "start": 5 + dist, "code": code}


def run(*args):
    r = subprocess.run([QIRNTOOL] + list(args), capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("qirntool %s failed: %s" % (" ".join(args), r.stderr))
    return r.stdout


def main():
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "a.qs")
        open(src, "w").write(SOURCE)
        db = os.path.join(d, "data.adb")
        run("asm", src, "--db", db)
        items = adb.read_items(db)
        assert set(items) == {"hall", "lamp"}, items.keys()
        hall = parse_record(items["hall"])
        lamp = parse_record(items["lamp"])
        assert hall["kind"] == 0 and hall["with"] == 0, hall
        assert hall["strings"] == ["lamp"], hall["strings"]
        assert lamp["kind"] == 1 and lamp["with"] == 2, lamp
        assert lamp["strings"] == ["unused", "key", "", "It is locked.", "oil", "dark", "F1", "level"], lamp["strings"]
        # The string table of n entries and the strings lie before the first instruction.
        assert lamp["start"] >= lamp["table"] + 4 * len(lamp["strings"])
        code = lamp["code"]
        # The first instruction pushes "key" (handle 1) for the with declaration (opcode 66).
        assert code[lamp["start"]:lamp["start"] + 3] == bytes([19, 1, 66]), code[lamp["start"]:lamp["start"] + 3]
        assert struct.pack("<Bi", 17, 70000) in code and code[-1] == 9

        # Round trip: the printed form assembles to the same records.
        text = run("disasm", "--db", db)
        src2 = os.path.join(d, "b.qs")
        open(src2, "w").write(text)
        db2 = os.path.join(d, "again.adb")
        run("asm", src2, "--db", db2)
        again = adb.read_items(db2)
        assert again == items, "round trip differs"
        assert run("disasm", "--db", db2) == text

        # A second assembly into the same database replaces the record of that name.
        open(src, "w").write("object lamp kind object with 0\n  stop\nend\n")
        run("asm", src, "--db", db)
        items = adb.read_items(db)
        assert set(items) == {"hall", "lamp"} and parse_record(items["lamp"])["with"] == 0

        # Errors name the file and line.
        bad = os.path.join(d, "bad.qs")
        open(bad, "w").write("object x\n  frobnicate\nend\n")
        r = subprocess.run([QIRNTOOL, "asm", bad, "--db", db], capture_output=True, text=True)
        assert r.returncode == 1 and "bad.qs:2: unknown opcode frobnicate" in r.stderr, r.stderr
    print("ok")


main()
