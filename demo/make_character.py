#!/usr/bin/env python3
"""Makes the demo's player character: four walk cycles (facing right, left, up and down) as
FLIC files of 4 frames, and "hero.def", the list of one FLIC per direction (8 directions, one
animation each) that `qirntool chr build` turns into "hero.chr". The figure: a head, a body
and two legs that step in turn; black is the colour key. Usage: make_character.py GAMEDIR"""
import os
import struct
import sys

W, H, FRAMES = 32, 72, 4
HEAD, BODY, LEGS, EYE = 1, 2, 3, 4
PALETTE = {HEAD: (0xe8, 0xa8, 0x78), BODY: (0xe0, 0x20, 0x90), LEGS: (0x40, 0x20, 0x10), EYE: (0x10, 0x10, 0x40)}
# Eye columns by facing; none seen from behind.
EYES = {"r": [18], "l": [12], "d": [12, 18], "u": []}
# The slot's FLIC for the even directions 0 (up), 2, 4 (right), ..., 14; odd ones are unused.
DIRECTIONS = ["u", "r", "r", "r", "d", "l", "l", "l"]


def chunk(kind, data):
    size = 6 + len(data)
    pad = size & 1
    return struct.pack("<IH", size + pad, kind) + data + b"\0" * pad


def frame(chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH", 16 + len(body), 0xF1FA, len(chunks)) + b"\0" * 8 + body


def figure(facing, step):
    px = bytearray(W * H)

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y * W + x] = colour
    fill(10, 2, 21, 15, HEAD)
    for x in EYES[facing]:
        fill(x, 7, x + 1, 8, EYE)
    fill(8, 16, 23, 47, BODY)
    # Steps 1 and 3 lift one leg; 0 and 2 stand on both.
    fill(9, 48, 14, 66 if step == 1 else 69, LEGS)
    fill(17, 48, 22, 66 if step == 3 else 69, LEGS)
    return bytes(px)


def write_flic(path, facing):
    palette = bytearray(768)
    for index, rgb in PALETTE.items():
        palette[3 * index:3 * index + 3] = bytes(rgb)
    frames = [figure(facing, f) for f in range(FRAMES)]
    out = [frame([chunk(4, struct.pack("<HBB", 1, 0, 0) + bytes(palette)), chunk(16, frames[0])])]
    out += [frame([chunk(16, f)]) for f in frames[1:]]
    out.append(frame([chunk(16, frames[0])]))  # the ring frame back to the first
    header = bytearray(128)
    total = 128 + sum(len(f) for f in out)
    struct.pack_into("<IHHHHH", header, 0, total, 0xAF12, FRAMES, W, H, 8)
    struct.pack_into("<I", header, 16, 80)
    struct.pack_into("<II", header, 80, 128, 128 + len(out[0]))
    with open(path, "wb") as f:
        f.write(bytes(header) + b"".join(out))


def main():
    game = sys.argv[1]
    os.makedirs(game, exist_ok=True)
    for facing in "rldu":
        write_flic(os.path.join(game, "hero_%s.flc" % facing), facing)
    lines = []
    for d in range(16):
        lines.append("hero_%s.flc" % DIRECTIONS[d // 2] if d % 2 == 0 else "unused")
    with open(os.path.join(game, "hero.def"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
