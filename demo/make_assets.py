#!/usr/bin/env python3
"""Makes the demo's pictures with ImageMagick and its one animation (a FLIC, which ImageMagick
cannot write) from the FLIC chunk layout. Usage: make_assets.py GAMEDIR"""
import os
import struct
import subprocess
import sys

# name: (width, height, ImageMagick drawing); no pure black, which is the transparent colour.
def grid():
    """The inventory's 7 x 5 cells, where the engine lays out the items."""
    draw = []
    for row in range(5):
        for col in range(7):
            x, y = 88 * col + 14, 89 * row + 21
            draw += ["-draw", "rectangle %d,%d %d,%d" % (x, y, x + 81, y + 82)]
    return ["xc:#282018", "-fill", "#403428"] + draw


# name: (width, height, ImageMagick drawing); pure black only where a picture is transparent.
PICTURES = {
    "hallbg.bmp": (960, 480, ["xc:#304060", "-fill", "#6080a0", "-draw", "rectangle 0,360 959,479",
                              "-fill", "#c0c0a0", "-draw", "rectangle 700,40 900,200",
                              "-fill", "#705030", "-draw", "rectangle 620,395 720,445"]),  # a crate on the floor
    "arch.bmp": (50, 118, ["xc:#182028", "-fill", "#8090a0", "-draw", "rectangle 0,0 49,7"]),
    "arrow.bmp": (12, 16, ["xc:black", "+antialias", "-fill", "#f8f8f8", "-draw", "polygon 0,0 11,11 5,11 0,15"]),
    "exit.bmp": (16, 16, ["xc:black", "+antialias", "-fill", "#f0f000",
                          "-draw", "polygon 8,0 15,8 11,8 11,15 4,15 4,8 0,8"]),
    "lamp.bmp": (40, 80, ["xc:#e0c040"]),
    "lamplit.bmp": (40, 80, ["xc:#fff4a0", "-fill", "#ffffff", "-draw", "rectangle 10,10 29,40"]),
    "chest.bmp": (100, 60, ["xc:#804020", "-fill", "#c08040", "-draw", "rectangle 10,10 89,25"]),
    "chestopen.bmp": (100, 60, ["xc:#804020", "-fill", "#301008", "-draw", "rectangle 10,5 89,30"]),
    "key.bmp": (30, 14, ["xc:#e8d050", "-fill", "#a08020", "-draw", "rectangle 4,4 9,9"]),
    "coin.bmp": (24, 24, ["xc:#f0c020", "-fill", "#c09010", "-draw", "rectangle 6,6 17,17"]),
    "door.bmp": (90, 200, ["xc:#602020"]),
    "dooropen.bmp": (90, 200, ["xc:#281818", "-fill", "#604838", "-draw", "rectangle 0,0 89,9"]),
    "rug.bmp": (160, 40, ["xc:#a03060"]),
    "gardenbg.bmp": (640, 480, ["xc:#2c7030", "-fill", "#80c0f0", "-draw", "rectangle 0,0 639,150"]),
    "tree.bmp": (120, 220, ["xc:#205020"]),
    "sign.bmp": (60, 80, ["xc:#a07040", "-fill", "#e0d0b0", "-draw", "rectangle 5,5 54,30"]),
    "gate.bmp": (60, 120, ["xc:#706050"]),
    "mapbg.bmp": (640, 480, ["xc:#d8c8a0", "-fill", "#907050", "-draw", "rectangle 100,100 540,380"]),
    "invbg.bmp": (640, 480, grid()),
    # The shore.
    "shorebg.bmp": (640, 480, ["xc:#58606c", "-fill", "#284878", "-draw", "rectangle 0,160 639,300",
                               "-fill", "#c8b888", "-draw", "rectangle 0,301 639,479"]),
    "rain.bmp": (4, 4, ["xc:#808080"]),
    "stick.bmp": (60, 10, ["xc:#8a6038"]),
    "hook.bmp": (16, 20, ["xc:#b0b8c0", "-fill", "#606870", "-draw", "rectangle 4,4 11,15"]),
    "rod.bmp": (64, 24, ["xc:#8a6038", "-fill", "#b0b8c0", "-draw", "rectangle 48,0 63,23"]),
    "bottle.bmp": (20, 40, ["xc:#40a070", "-fill", "#f0e8c8", "-draw", "rectangle 6,10 13,30"]),
    "path.bmp": (80, 40, ["xc:#b09870"]),
    # The save and load menus.
    "menubg.bmp": (640, 480, ["xc:#203048", "-fill", "#405878", "-draw", "rectangle 100,80 540,400"]),
    "namepic.bmp": (400, 16, ["xc:#102030"]),
    "slotpic.bmp": (160, 120, ["xc:#506070"]),
}

FLAG_W, FLAG_H, FLAG_FRAMES = 48, 32, 4


def chunk(kind, data):
    size = 6 + len(data)
    pad = size & 1
    return struct.pack("<IH", size + pad, kind) + data + b"\0" * pad


def frame(chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH", 16 + len(body), 0xF1FA, len(chunks)) + b"\0" * 8 + body


def flag_frames():
    """A band of colour 2 on colour 1 that moves down one row in four."""
    frames = []
    for f in range(FLAG_FRAMES):
        rows = []
        for y in range(FLAG_H):
            band = (y // 4 + f) % 4 == 0
            rows.append(bytes([2 if band else 1]) * FLAG_W)
        frames.append(b"".join(rows))
    return frames


def write_flic(path):
    palette = bytearray(768)
    palette[3:6] = bytes([0xf0, 0xf0, 0xf0])
    palette[6:9] = bytes([0xc0, 0x20, 0x20])
    frames = flag_frames()
    out_frames = [frame([chunk(4, struct.pack("<HBB", 1, 0, 0) + bytes(palette)), chunk(16, frames[0])])]
    out_frames += [frame([chunk(16, f)]) for f in frames[1:]]
    out_frames.append(frame([chunk(16, frames[0])]))  # the ring frame back to the first
    header = bytearray(128)
    total = 128 + sum(len(f) for f in out_frames)
    struct.pack_into("<IHHHHH", header, 0, total, 0xAF12, FLAG_FRAMES, FLAG_W, FLAG_H, 8)
    struct.pack_into("<I", header, 16, 80)  # milliseconds a frame
    struct.pack_into("<II", header, 80, 128, 128 + len(out_frames[0]))
    open(path, "wb").write(bytes(header) + b"".join(out_frames))


def main():
    game = sys.argv[1]
    os.makedirs(game, exist_ok=True)
    for name, (w, h, draw) in PICTURES.items():
        subprocess.run(["convert", "-size", "%dx%d" % (w, h)] + draw + ["-type", "TrueColor", "BMP3:" + os.path.join(game, name)],
                       check=True)
    write_flic(os.path.join(game, "flag.flc"))


if __name__ == "__main__":
    main()
