#!/usr/bin/env python3
"""`qirn /t FILE` in a game folder writes the texts database "texts.adb" as one text file: for
every item in index order "-------- NAME --------\\r\\n", the text in Windows-1250 and "\\r\\n".
The databases are made with qirntool (a scrambled one stores its values scrambled with
`adb scramble`); the expected bytes come from the code-page table: internal 0x80 is
Windows-1250 0xC8 (C caron), 0x87 is 0xE8, 0xA9 is 0xF8, bytes from 0xB0 up stay."""
import os
import subprocess
import sys
import tempfile
import unittest

QIRN = os.path.abspath(os.environ["QIRN"])
TOOL = os.path.abspath(os.environ["QIRNTOOL"])

# Added in this order; the index sorts them without regard to case.
TEXTS = [
    ("mid", b"x\xb5y"),
    ("b_label", b"\x80ap"),
    ("A_first", b"ahoj \xa9\x87"),
    ("empty", b""),
]
EXPECTED = (b"-------- A_first --------\r\nahoj \xf8\xe8\r\n"
            b"-------- b_label --------\r\n\xc8ap\r\n"
            b"-------- empty --------\r\n\r\n"
            b"-------- mid --------\r\nx\xb5y\r\n")


def tool(*args):
    subprocess.run([TOOL, *args], check=True, capture_output=True)


def make_texts(folder, scrambled):
    db = os.path.join(folder, "texts.adb")
    tool("adb", "create", db, *(["--scrambled"] if scrambled else []))
    for name, value in TEXTS:
        plain = os.path.join(folder, name + ".txt")
        with open(plain, "wb") as f:
            f.write(value)
        stored = plain
        if scrambled:
            stored = plain + ".scr"
            tool("adb", "scramble", plain, stored)
        tool("adb", "put", db, name, stored)


def export(folder, *args):
    env = dict(os.environ, QIRN_VIDEO="headless")
    return subprocess.run([QIRN, "/t", *args], cwd=folder, env=env, capture_output=True)


class TextExport(unittest.TestCase):
    def test_records_in_index_order_in_windows_1250(self):
        for scrambled in (False, True):
            with self.subTest(scrambled=scrambled), tempfile.TemporaryDirectory() as game:
                make_texts(game, scrambled)
                run = export(game, "out.txt")
                self.assertEqual(run.returncode, 0, run)
                self.assertEqual(run.stdout, b"")
                with open(os.path.join(game, "out.txt"), "rb") as f:
                    self.assertEqual(f.read(), EXPECTED)

    def test_another_code_page_exports_the_bytes_unchanged(self):
        with tempfile.TemporaryDirectory() as game:
            make_texts(game, False)
            with open(os.path.join(game, "qirn.cfg"), "w") as f:
                f.write("qirn.cfg\ncharset = 852\n")
            self.assertEqual(export(game, "out.txt").returncode, 0)
            with open(os.path.join(game, "out.txt"), "rb") as f:
                self.assertEqual(f.read(), b"-------- A_first --------\r\nahoj \xa9\x87\r\n"
                                           b"-------- b_label --------\r\n\x80ap\r\n"
                                           b"-------- empty --------\r\n\r\n"
                                           b"-------- mid --------\r\nx\xb5y\r\n")

    def test_messages(self):
        with tempfile.TemporaryDirectory() as game:
            cases = [
                ((), b"Usage: qirn /t filename.ext\n", 1),
                (("no/such/folder.txt",), b"cannot create output file 'no/such/folder.txt'\n", 1),
                (("out.txt",), b"cannot open DB texts.adb.\n\n", 1),  # no texts.adb: fatal
            ]
            for args, stdout, status in cases:
                with self.subTest(args=args):
                    run = export(game, *args)
                    self.assertEqual(run.stdout, stdout)
                    self.assertEqual(run.returncode, status)
            # Nothing of a game ran: no patch database, no lock, no window.
            self.assertEqual(sorted(os.listdir(game)), ["out.txt"])


if __name__ == "__main__":
    unittest.main()
