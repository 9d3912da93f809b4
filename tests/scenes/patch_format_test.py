#!/usr/bin/env python3
"""Screen and object patch records written by the engine's patch operations (through qirntool
patch), read by a reader of its own that knows only the byte layout of the database and the records: a screen patch of
889 bytes plus 34 per entry, an object patch of 66 bytes, numbers little-endian."""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import adb  # noqa: E402

QIRNTOOL = os.environ["QIRNTOOL"]


def field(b, at):
    raw = b[at:at + 32]
    assert b"\0" in raw, "a name field ends within its 32 bytes"
    return raw.split(b"\0")[0].decode()


def screen_patch(b):
    assert len(b) >= 889
    valid = b[0]
    sub, x, y, direction, refs, n = struct.unpack_from("<Iiiiii", b, 65)
    assert len(b) == 889 + 34 * n, (len(b), n)
    entries = []
    for i in range(n):
        count, = struct.unpack_from("<h", b, 889 + 34 * i)
        entries.append((count, field(b, 889 + 34 * i + 2)))
    return dict(valid=valid, region=field(b, 1), previous=field(b, 33), sub=sub, x=x, y=y, direction=direction,
                refs=refs, palette=b[89:857], cursor=field(b, 857), entries=entries)


def object_patch(b):
    assert len(b) == 66, len(b)
    depth, = struct.unpack_from("<h", b, 64)
    return dict(text=field(b, 0), region=field(b, 32), depth=depth)


def patch(db, *args):
    r = subprocess.run([QIRNTOOL, "patch", db] + list(args), capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("qirntool patch %s failed: %s" % (" ".join(args), r.stderr))


def main():
    with tempfile.TemporaryDirectory() as d:
        db = os.path.join(d, "patch.adb")
        # Leaving: only objects that are neither clones nor carried, with a count above 0.
        patch(db, "leave", "hall", "yard", "1", "vase:2", "coin.1:1:clone", "key:1:inventory", "gone:0", "lamp:1")
        hall = screen_patch(adb.read_items(db)["hall"])
        assert hall["valid"] == 1 and hall["previous"] == "yard" and hall["sub"] == 1, hall
        assert hall["entries"] == [(2, "vase"), (1, "lamp")], hall["entries"]
        assert hall["region"] == "" and hall["cursor"] == ""
        assert hall["palette"] == bytes(v for i in range(256) for v in (i, 255 - i, i // 2))
        # A region stored for the screen survives the next leave.
        patch(db, "region", "hall", "walk1")
        assert screen_patch(adb.read_items(db)["hall"])["region"] == "walk1"
        patch(db, "leave", "hall", "", "0", "vase:1")
        hall = screen_patch(adb.read_items(db)["hall"])
        assert hall["region"] == "walk1" and hall["entries"] == [(1, "vase")] and hall["previous"] == "", hall

        # A screen never shown: a zero header, the entries keep a net count.
        patch(db, "add", "key", "yard")
        patch(db, "add", "KEY", "yard")
        yard = screen_patch(adb.read_items(db)["yard"])
        assert yard["valid"] == 0 and yard["entries"] == [(2, "key")], yard
        assert yard["palette"] == bytes(768) and (yard["x"], yard["y"], yard["refs"]) == (0, 0, 0)
        patch(db, "remove", "key", "yard")
        patch(db, "remove", "key", "yard")
        assert screen_patch(adb.read_items(db)["yard"])["entries"] == []
        assert len(adb.read_items(db)["yard"]) == 889
        patch(db, "remove", "vase", "yard")
        patch(db, "remove", "vase", "yard")
        patch(db, "add", "lamp", "yard")
        assert screen_patch(adb.read_items(db)["yard"])["entries"] == [(-2, "vase"), (1, "lamp")]
        # On a screen that was left, removing what it does not hold records nothing.
        patch(db, "remove", "chest", "hall")
        patch(db, "remove", "vase", "hall")
        assert screen_patch(adb.read_items(db)["hall"])["entries"] == []

        # Object patches: each field on its own.
        patch(db, "objregion", "lamp", "hit1")
        assert object_patch(adb.read_items(db)["lamp"]) == dict(text="", region="hit1", depth=0)
        patch(db, "text", "lamp", "label1")
        patch(db, "depth", "lamp", "-4")
        assert object_patch(adb.read_items(db)["lamp"]) == dict(text="label1", region="hit1", depth=-4)
        long_name = "x" * 40
        patch(db, "text", "lamp", long_name)
        assert object_patch(adb.read_items(db)["lamp"])["text"] == "x" * 31

        patch(db, "clear", "hall")
        assert "hall" not in adb.read_items(db)
    print("ok")


if __name__ == "__main__":
    main()
