#!/usr/bin/env python3
"""The demo game saved and loaded end to end on the headless host: a player lights the lamp in
the hall, opens the save menu (F2), types a name, saves, quits; a second run opens the load menu
(F3), clicks the slot's thumbnail and is back in the hall as it was, the lamp lit. The captures of both runs are compared, the
savegame is read by a reader of its own written from the record tables alone, and the thumbnail
is read by ImageMagick and compared with the frame it was taken from."""
import os
import struct
import subprocess
import sys
import tempfile

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SOURCE = os.environ.get("QIRN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
W, H = 640, 480
TOLERANCE = 8  # a 16-bit display keeps 5 or 6 bits of each channel
FREE_MARK = bytes([0x56, 0x6F, 0x6C, 0x6E, 0xA0, 0x20, 0x70, 0x6F, 0x7A, 0x69, 0x63, 0x65])

# The lamp is lit at frame 10; F2 at 30 opens the save menu, whose body takes the thumbnail
# from frame 30's composition (the frame that takes the request draws nothing more); one letter
# a frame is typed.
SAVE_RUN = """5 move 100 160
10 click left 100 160
20 move 600 20
30 key F2
40 text x
41 text T
42 text o
43 text w
44 text e
45 text r
47 key ENTER
70 key ESCAPE
"""
THUMBNAIL_FRAME = 30
LOAD_RUN = """10 move 600 20
20 key F3
30 move 300 180
35 click left 300 180
40 move 600 20
80 key ESCAPE
"""


# Every screen load opens its screen through a curtain: 20 frames of fading in, during which
# input is not taken, and the frame that ends it. The runs above are written as if screens
# opened at once; the loads are the frames of those timelines in which a screen is loaded (the
# hall; the save menu and the hall it saves from; the load menu and the loaded hall), and each
# event and capture comes CURTAIN frames later for every load before it.
CURTAIN = 21
SAVE_LOADS = [1, 31, 48]
LOAD_LOADS = [1, 21, 36]


def later(frame, loads, capture=True):
    return frame + CURTAIN * sum(1 for load in loads if load < frame or (capture and load == frame))


def shifted(events, loads):
    return "".join("%d %s\n" % (later(int(line.split()[0]), loads, False), line.split(None, 1)[1])
                   for line in events.splitlines() if line.strip())


SAVE_RUN = shifted(SAVE_RUN, SAVE_LOADS)
LOAD_RUN = shifted(LOAD_RUN, LOAD_LOADS)
THUMBNAIL_FRAME = later(THUMBNAIL_FRAME, SAVE_LOADS, False)
SAVED_FRAME = later(60, SAVE_LOADS)
LOADED_FRAME = later(60, LOAD_LOADS)

def run(game, name, events, frames):
    shots = os.path.join(game, "shots-" + name)
    os.mkdir(shots)
    with open(os.path.join(game, name + ".events"), "w") as f:
        f.write(events)
    env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES="400", QIRN_EVENTS=name + ".events", QIRN_SHOTS=shots,
               QIRN_DEPTH="16", QIRN_SHOT_FRAMES=",".join(str(f) for f in frames),
               QIRN_LOG=os.path.join(game, name + ".log"))
    r = subprocess.run([QIRN], cwd=game, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("qirn ended with %d: %s" % (r.returncode, r.stderr))
    return {f: os.path.join(shots, "frame-%05d.png" % f) for f in frames}


def rgb(path, *args):
    return subprocess.run(["convert", path] + list(args) + ["-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def name(b, at, size=32):
    field = b[at:at + size]
    if 0 not in field:
        raise ValueError("unterminated name at %d" % at)
    return field[:field.index(0)].decode("latin-1")


def read_database(path):
    """An .adb file: header (magic 666, flag, capacity, count, name width 31), capacity rows of
    40 bytes (data offset, 31 name bytes and a zero, size), then the data area."""
    with open(path, "rb") as f:
        b = f.read()
    magic, flag, capacity, count, width = struct.unpack_from("<5I", b, 0)
    assert magic == 666 and width == 31 and count <= capacity, (magic, width, count, capacity)
    data = 20 + capacity * 40
    items = {}
    for i in range(count):
        row = 20 + 40 * i
        offset, size = u32(b, row), u32(b, row + 36)
        assert data + offset + size <= len(b)
        items[name(b, row + 4)] = b[data + offset:data + offset + size]
    return capacity, items


# The system-variable record: 43 entries in table order, strings (S) as a length byte (text
# length + 1) and the text with its zero, integers (I) as 4 bytes.
SYSVARS = ("inventory_scr S escape_scr S load_scr S save_scr S gfx_bright I gfx_contrast I sound_volume I "
           "music_volume I tell_volume I text_speed I tell_mode I version I objtext_x I objtext_y I "
           "objtext_mode I objtext_font I inv_open S inv_close S inv_region S anim_zoom I screen_curtain I "
           "music_curtain I sound_curtain I old_music_volume I old_sound_volume I old_screen_fade I "
           "subtitle_x I subtitle_y I subtitle_type I subtitles I tell_font I npc_tell_font I edit_font I "
           "delay_after_tell I scroll_factor I dialog_var I subtitle_width I flash_mouse I scale_char I "
           "init_resources S done_resources S tell_close_inv I gamma I").split()


def read_sysvars(b):
    out, pos = {}, 0
    for key, kind in zip(SYSVARS[0::2], SYSVARS[1::2]):
        if kind == "S":
            n = b[pos]
            out[key] = name(b, pos + 1, n)
            pos += 1 + n
        else:
            out[key] = i32(b, pos)
            pos += 4
    assert pos == len(b), (pos, len(b))
    return out


def check_savegame(path, failures):
    capacity, items = read_database(path)
    if capacity < len(items):
        failures.append("index smaller than its records")
    if u32(items["__qirn_ver"], 0) != 2:
        failures.append("version %d" % u32(items["__qirn_ver"], 0))
    c = items["__qirn_c"]
    s = items["__qirn_s"]
    if len(c) != 106 or len(s) != 800:
        failures.append("character %d, screen %d bytes" % (len(c), len(s)))
    if name(s, 0) != "main":
        failures.append("saved screen %r" % name(s, 0))
    v = items["__qirn_v"]
    if len(v) != 4 + 36 * u32(v, 0):
        failures.append("variable record of %d bytes for %d variables" % (len(v), u32(v, 0)))
    else:
        variables = {name(v, 4 + 36 * i): i32(v, 4 + 36 * i + 32) for i in range(u32(v, 0))}
        if variables.get("lamp_lit") != 1:
            failures.append("variables %r" % variables)
    # The background music: sample name, variable name, volume 0..100, priority; all zero when
    # none plays.
    a = items.get("__qirn_a")
    if a is None or len(a) != 72:
        failures.append("music record %r" % (a,))
    else:
        music, variable, volume = name(a, 0), name(a, 32), u32(a, 64)
        if volume > 100 or (not music and a != bytes(72)):
            failures.append("music record %r %r %d" % (music, variable, volume))
    sysvars = read_sysvars(items["__qirn_d"])
    if sysvars["save_scr"] != "savemenu" or sysvars["load_scr"] != "loadmenu" or sysvars["escape_scr"] != "none":
        failures.append("system variables %r" % sysvars)
    # The inventory: 35 slots of 40 bytes (name, count, used mark); the player starts with a coin.
    inv = items["__qirn_i"]
    held = [(name(inv, 40 * i), i32(inv, 40 * i + 32)) for i in range(35) if len(inv) == 1400 and u32(inv, 40 * i + 36)]
    if len(inv) != 1400 or held != [("coin", 1)]:
        failures.append("inventory %r" % held)
    # The hall's patch (889 bytes + 34 per object), written as the save left it: valid.
    g = items.get("main", b"")
    if len(g) < 889 or g[0] != 1 or len(g) != 889 + 34 * i32(g, 85):
        failures.append("hall patch of %d bytes" % len(g))
    else:
        objects = [(struct.unpack_from("<h", g, 889 + 34 * i)[0], name(g, 889 + 34 * i + 2)) for i in range(i32(g, 85))]
        if (1, "lamp") not in objects or (1, "savemenus") not in objects:
            failures.append("hall objects %r" % objects)
    # The palette is the display's, as the screen patch holds it too.
    if s[32:800] != g[89:857]:
        failures.append("screen record palette differs from the patch's")
    return s[32:800]


def main():
    with tempfile.TemporaryDirectory() as d:
        game = os.path.join(d, "game")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "build.sh"), QIRNTOOL, game], check=True,
                       capture_output=True)
        failures = []
        saved = run(game, "save", SAVE_RUN, [THUMBNAIL_FRAME, SAVED_FRAME])
        for f in ("save.0", "savepic.0", "savnames.txt"):
            if not os.path.exists(os.path.join(game, f)):
                sys.exit("the save run wrote no %s" % f)
        if [n for n in os.listdir(game) if n.startswith(".")]:
            failures.append("scratch files left: %r" % os.listdir(game))
        with open(os.path.join(game, "savnames.txt"), "rb") as f:
            names = f.read()
        if len(names) != 5049 or names[:51] != b"xTower" + bytes(45) or names[51:63] != FREE_MARK:
            failures.append("slot names %r" % names[:64])
        check_savegame(os.path.join(game, "save.0"), failures)
        # The thumbnail: a 160 x 120 24-bit BMP; shrinking by 2500 per 10000 keeps every fourth
        # pixel of every fourth row of the frame, from the first.
        ident = subprocess.run(["identify", "-format", "%w %h %m", os.path.join(game, "savepic.0")], check=True,
                               capture_output=True, text=True).stdout
        if ident != "160 120 BMP3":
            failures.append("thumbnail %r" % ident)
        else:
            thumb = rgb(os.path.join(game, "savepic.0"))
            frame = rgb(saved[THUMBNAIL_FRAME])
            for y in range(120):
                for x in range(160):
                    t = thumb[(y * 160 + x) * 3:(y * 160 + x) * 3 + 3]
                    p = frame[(4 * y * W + 4 * x) * 3:(4 * y * W + 4 * x) * 3 + 3]
                    if max(abs(a - b) for a, b in zip(t, p)) > TOLERANCE:
                        failures.append("thumbnail (%d,%d) %r, frame %r" % (x, y, tuple(t), tuple(p)))
                        break
                else:
                    continue
                break
        save_bytes = open(os.path.join(game, "save.0"), "rb").read()
        loaded = run(game, "load", LOAD_RUN, [LOADED_FRAME])
        # Back in the hall exactly as it was left.
        if rgb(saved[SAVED_FRAME]) != rgb(loaded[LOADED_FRAME]):
            failures.append("the loaded game differs from the saved one")
        if open(os.path.join(game, "save.0"), "rb").read() != save_bytes:
            failures.append("loading changed the savegame")
        with open(os.path.join(game, "load.log"), errors="replace") as f:
            log = f.read()
        if "Attempt to load" in log or "Cannot load savegame" in log:
            failures.append("the load was refused")
        if failures:
            sys.exit("\n".join(failures))
        print("save, quit, start again and load: the same hall")


if __name__ == "__main__":
    main()
