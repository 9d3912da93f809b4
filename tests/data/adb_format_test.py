#!/usr/bin/env python3
"""Database and group files written by qirntool match the file formats byte for byte, and files
written here from the byte layouts alone are read by qirntool correctly.

The readers and writers below know nothing of the engine's code: only the layouts."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import adb  # noqa: E402

TOOL = os.environ.get("QIRNTOOL", "qirntool")

# ---- group format ----------------------------------------------------------------------------
GROUP_MAGIC = b"QIRN group file\x1a"


def scramble_key():
    """The key phrase the build was configured with (CMakeCache.txt of the build folder),
    else the default of CMakeLists.txt."""
    for line in open("CMakeCache.txt", encoding="latin-1") if os.path.exists("CMakeCache.txt") else []:
        if line.startswith("QIRN_SCRAMBLE_KEY:"):
            return line.split("=", 1)[1].rstrip("\n").encode("latin-1")
    src = os.environ.get("QIRN_SOURCE_DIR", ".")
    text = open(os.path.join(src, "CMakeLists.txt"), encoding="latin-1").read()
    return re.search(r'set\(QIRN_SCRAMBLE_KEY_DEFAULT "([^"]*)"\)', text).group(1).encode("latin-1")


def scramble(data: bytes, key: bytes) -> bytes:
    return bytes(b ^ key[i % len(key)] ^ 0xFF for i, b in enumerate(data))


def write_group(members, scrambled, key):
    """members: (name, bytes); directory in the given order, data after it in the same order."""
    magic = scramble(GROUP_MAGIC, key) if scrambled else GROUP_MAGIC
    out = magic + struct.pack("<4I", 44, 0x1A03C9E6, 2, len(members)) + b"\0" * 12
    offset = 44 + 49 * len(members)
    for name, body in members:
        stored = scramble(name, key) if scrambled else name
        out += stored.ljust(33, b"\0") + struct.pack("<II", offset, len(body)) + b"\0" * 8
        offset += len(body)
    for _, body in members:
        out += body
    return out


def tool(*args, check=True):
    r = subprocess.run([TOOL] + [str(a) for a in args], capture_output=True)
    if check and r.returncode != 0:
        raise AssertionError(f"qirntool {args} failed ({r.returncode}): {r.stderr.decode()}")
    return r


class DatabaseFormat(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, db, name, value):
        src = self.path("value.bin")
        with open(src, "wb") as f:
            f.write(value)
        tool("adb", "put", db, name, src)

    def test_tool_writes_the_format(self):
        db = self.path("t.adb")
        tool("adb", "create", db, "--capacity", "2")
        empty = adb.read_db(db)
        self.assertEqual(empty["raw"], struct.pack("<5I", 666, 1, 2, 0, 31) + b"\0" * 80)
        self.put(db, "Zeta", b"zz")
        self.put(db, "alpha", b"A")
        self.put(db, "_u", b"uuu")      # the index is full: it grows by 100 rows
        tool("adb", "delete", db, "ALPHA")
        self.put(db, "b", b"B")          # first fit: the 1-byte gap left by "alpha"
        expected = adb.write_db(self.path("expected.adb"),
                            [(b"Zeta", 0, 2), (b"b", 2, 1), (b"_u", 3, 3)], b"zzBuuu", capacity=102)
        got = adb.read_db(db)
        self.assertEqual(got["capacity"], 102)
        self.assertEqual([r[0].rstrip(b"\0") for r in got["rows"][:3]], [b"_u", b"b", b"Zeta"])
        self.assertEqual(got["raw"], expected)

    def test_long_names_are_cut_to_31(self):
        db = self.path("long.adb")
        tool("adb", "create", db)
        name = "N" * 40
        self.put(db, name, b"x")
        got = adb.read_db(db)
        self.assertEqual(got["rows"][0][0], b"N" * 31 + b"\0")
        out = self.path("out.bin")
        tool("adb", "get", db, "n" * 31 + "whatever", out)
        self.assertEqual(open(out, "rb").read(), b"x")

    def test_scrambled_flag(self):
        db = self.path("s.adb")
        tool("adb", "create", db, "--scrambled")
        self.assertEqual(adb.read_db(db)["raw"][:20], struct.pack("<5I", 666, 0, 100, 0, 31))

    def test_tool_reads_a_database_written_here(self):
        db = self.path("py.adb")
        long_name = b"abcdefghijklmnopqrstuvwxyz01234"  # 31 characters: fills the field
        data = b"\0\0" + b"FIRST" + b"\0" + b"second!" + b"3"
        rows = [(b"Second", 8, 7), (b"first", 2, 5), (long_name, 15, 1), (b"empty", 16, 0)]
        adb.write_db(db, rows, data, capacity=6)
        listing = tool("adb", "list", db).stdout.decode().splitlines()
        self.assertEqual(listing, ["abcdefghijklmnopqrstuvwxyz01234\t15\t1", "empty\t16\t0",
                                   "first\t2\t5", "Second\t8\t7"])
        out = self.path("out.bin")
        for name, want in (("SECOND", b"second!"), ("First", b"FIRST"), (long_name.decode(), b"3"), ("empty", b"")):
            tool("adb", "get", db, name, out)
            self.assertEqual(open(out, "rb").read(), want, name)
        self.assertNotEqual(tool("adb", "get", db, "missing", out, check=False).returncode, 0)

    def test_damaged_database_is_refused(self):
        db = self.path("bad.adb")
        adb.write_db(db, [(b"a", 0, 50)], b"short", capacity=1)   # the item runs past the file
        r = tool("adb", "list", db, check=False)
        self.assertEqual(r.returncode, 1, r.stderr)
        with open(db, "wb") as f:
            f.write(struct.pack("<5I", 667, 1, 0, 0, 31))
        self.assertEqual(tool("adb", "list", db, check=False).returncode, 1)

    def test_scramble_command(self):
        key = scramble_key()
        self.assertEqual(len(key), 52)
        src, dst = self.path("plain.txt"), self.path("scr.bin")
        text = bytes(range(256)) + b"Text of the lighthouse keeper, " * 3
        with open(src, "wb") as f:
            f.write(text)
        tool("adb", "scramble", src, dst)
        self.assertEqual(open(dst, "rb").read(), scramble(text, key))


class GroupFormat(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.key = scramble_key()

    def tearDown(self):
        self.tmp.cleanup()

    def test_pack_matches_the_format(self):
        files = [("a.bmp", b"AAAA"), ("Sub\\B.wav", b"bb"), ("c", b"")]
        args = []
        for name, body in files:
            p = os.path.join(self.dir, "src%d" % len(args))
            with open(p, "wb") as f:
                f.write(body)
            args.append(f"{name}={p}")
        for scrambled in (False, True):
            out = os.path.join(self.dir, "g%d.grp" % scrambled)
            tool("group", "pack", out, *(["--scrambled"] if scrambled else []), *args)
            want = write_group([(n.encode(), b) for n, b in files], scrambled, self.key)
            self.assertEqual(open(out, "rb").read(), want, scrambled)

    def test_tool_reads_a_group_written_here(self):
        members = [(b"zeta.pcx", b"Z" * 10), (b"Alpha.flc", b"alpha"), (b"x" * 32, b"32")]
        for scrambled in (False, True):
            path = os.path.join(self.dir, "py%d.grp" % scrambled)
            with open(path, "wb") as f:
                f.write(write_group(members, scrambled, self.key))
            listing = tool("group", "list", path).stdout.decode().splitlines()
            self.assertEqual(listing, ["zeta.pcx\t191\t10", "Alpha.flc\t201\t5", "x" * 32 + "\t206\t2"])
            out = os.path.join(self.dir, "out.bin")
            tool("group", "extract", path, "ALPHA.FLC", out)
            self.assertEqual(open(out, "rb").read(), b"alpha")


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=1).result
    failed = len(result.failures) + len(result.errors)
    print(f"{result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
