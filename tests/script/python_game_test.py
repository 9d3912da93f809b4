#!/usr/bin/env python3
"""A "data.adb" written here from the byte layout of the database and of object records alone (no engine
code, no qirntool) loads and runs in the engine: the first screen adds an object, whose body
sets its picture and changes the screen; the run's log shows each step."""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import adb  # noqa: E402

QIRN = os.environ["QIRN"]

PUSH8, STOP, BODY, ADD_OBJECT, SET_OBJECT_PICTURE, LOAD_SCREEN = 19, 15, 62, 79, 72, 82


def code_image(kind, strings, instructions):
    """The leading jump over the header, the header (kind, with slots, X = 0, string count),
    the string table at H + 17, the strings, then the instructions."""
    table = b""
    text = b""
    base = 4 * len(strings)
    for s in strings:
        table += struct.pack("<HH", base + len(text), 0)
        text += s.encode() + b"\0"
    header = struct.pack("<ihHh", kind, 0, 0, len(strings)).ljust(17, b"\0")
    first = 5 + len(header) + len(table) + len(text)
    return struct.pack("<BHh", 8, 0, first - 5) + header + table + text + bytes(instructions)


def record(image):
    return struct.pack("<HHhB", 0, 0, len(image), 1) + image


def body(instructions):
    return [BODY] + list(struct.pack("<h", len(instructions))) + instructions


def main():
    with tempfile.TemporaryDirectory() as d:
        items = {
            # main: body { AddObject "lamp" } stop
            "main": record(code_image(0, ["lamp"], body([PUSH8, 0, ADD_OBJECT, STOP]) + [STOP])),
            # lamp: body { SetObjectPicture "lamppic"; LoadScreen "second" } stop
            "lamp": record(code_image(1, ["lamppic", "second"],
                                      body([PUSH8, 0, SET_OBJECT_PICTURE, PUSH8, 1, LOAD_SCREEN, STOP]) + [STOP])),
            "second": record(code_image(0, [], body([STOP]) + [STOP])),
            "lamppic": b"lamp.bmp",
        }
        adb.write_items(os.path.join(d, "data.adb"), items)
        subprocess.run(["convert", "-size", "16x8", "xc:blue", "BMP3:" + os.path.join(d, "lamp.bmp")], check=True)
        open(os.path.join(d, "qirn.cfg"), "w").write("qirn.cfg of a test\nvideomode = 640x480x16\nloglevel = 5\n")
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="5", QIRN_LOG="run.log")
        r = subprocess.run([QIRN], cwd=d, env=env, capture_output=True, text=True)
        log = open(os.path.join(d, "run.log"), encoding="latin-1").read() if os.path.exists(os.path.join(d, "run.log")) else ""
        if r.returncode != 0:
            sys.exit("qirn ended with %d: %s\n%s" % (r.returncode, r.stderr, log[-2000:]))
        for line in ["Loading screen object", "adding object lamp", "adding object lamp (1)", "Start screen patch",
                     "End screen patch"]:
            assert line in log.splitlines(), (line, log[-3000:])
        assert log.count("Loading screen object") == 2, log
        assert "Cannot read code" not in log and "Patch error" not in log, log
    print("ok")


if __name__ == "__main__":
    main()
