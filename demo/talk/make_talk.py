#!/usr/bin/env python3
"""Makes what the lighthouse scene needs: its pictures (ImageMagick), the subtitle font cut from
the engine's built-in 8x16 glyphs into a grid of 10 x 16 cells, the two speakers' voice files
(tones by sox, encoded by oggenc) and the dialog's texts (each item ends with a zero byte, as
the dialog runner asks). Usage: make_talk.py SOURCEDIR GAMEDIR ITEMDIR"""
import os
import re
import subprocess
import sys

# The font: glyph pixels in the subtitle colour; white (the key colour of a font made with the
# default colour attribute) marks each glyph's full height and a one-pixel gap after it, so
# that glyphs keep their baseline and do not touch; black is the transparent colour.
CELL_W, CELL_H = 10, 16
INK = (255, 236, 150)
KEY = (255, 255, 255)

PICTURES = {
    "lighthouse.bmp": (640, 480, ["xc:#203048", "-fill", "#405878", "-draw", "rectangle 0,380 639,479",
                                  "-fill", "#c8c0a8", "-draw", "rectangle 420,60 500,380",
                                  "-fill", "#fff0a0", "-draw", "rectangle 430,70 490,110"]),
    "keeper.bmp": (40, 100, ["xc:#6a4a30", "-fill", "#e0b890", "-draw", "rectangle 10,0 29,20"]),
    "stairs.bmp": (80, 60, ["xc:#707070", "-fill", "#909090", "-draw", "rectangle 0,20 79,39"]),
}

DIALOG = """@sound(keeper, keep01, 1)
@sound(hero, hero01, 1)
@keeper
Welcome to the lighthouse, traveller.
@hero
Good evening. Is the lamp still lit at night?
@keeper
Every night. What would you like to know?
@vybervarianty
@varianta1
@hero
How do you keep it burning?
@keeper
Oil, a wick, and no sleep.
@varianta2
@hero
Nothing, thank you. Goodbye.
@keeper
Mind the stairs on your way down.
@konec
"""
DEFINITION = """keeper = 1
hero = 2
vybervarianty = 7
varianta1 = 11
varianta2 = 12
konec = 20
"""
TEXTS = {
    "keeperdialog": DIALOG + "\0",
    "keeperdef": DEFINITION + "\0",
    "choicetext": "How do you keep it burning?;Nothing, thank you.",
    "treetext": "tree",
    "keepertext": "keeper",
    "stairstext": "stairs",
}
# Voice files in the order the dialog numbers them; the keeper's voice is lower.
VOICES = [("keep%02d.ogg" % n, 220) for n in range(1, 5)] + [("hero%02d.ogg" % n, 330) for n in range(1, 4)]


def glyphs(source):
    text = open(os.path.join(source, "graphics", "font8x16.cpp")).read()
    body = text[text.index("{") + 1:text.index("};")]
    return [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", body)]


def write_bmp(path, w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    header = b"BM" + (54 + len(data)).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + w.to_bytes(4, "little") + h.to_bytes(4, "little") + (1).to_bytes(2, "little")
    info += (24).to_bytes(2, "little") + b"\0" * 24
    with open(path, "wb") as f:
        f.write(header + info + data)


def font(source, path):
    bits = glyphs(source)
    w, h = 16 * CELL_W, 16 * CELL_H
    image = [[(0, 0, 0)] * w for _ in range(h)]
    for c in range(256):
        rows = bits[16 * c:16 * c + 16]
        x0, y0 = CELL_W * (c % 16), CELL_H * (c // 16)
        right = -1
        for y, byte in enumerate(rows):
            for x in range(8):
                if byte & (0x80 >> x):
                    image[y0 + y][x0 + x] = INK
                    right = max(right, x)
        if c == 32:
            right = 2  # the space: three columns and the gap
        if right < 0:
            continue
        image[y0][x0] = image[y0][x0] if image[y0][x0] == INK else KEY
        image[y0 + CELL_H - 1][x0] = image[y0 + CELL_H - 1][x0] if image[y0 + CELL_H - 1][x0] == INK else KEY
        image[y0 + CELL_H - 1][x0 + right + 1] = KEY
    write_bmp(path, w, h, lambda x, y: image[y][x])


def main():
    source, game, items = sys.argv[1:4]
    os.makedirs(items, exist_ok=True)
    for name, (w, h, draw) in PICTURES.items():
        subprocess.run(["convert", "-size", "%dx%d" % (w, h)] + draw + ["BMP3:" + os.path.join(game, name)], check=True)
    font(source, os.path.join(game, "font.bmp"))
    for name, pitch in VOICES:
        wav = os.path.join(items, name + ".wav")
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.4", "sine", str(pitch),
                        "vol", "0.5"], check=True)
        subprocess.run(["oggenc", "-Q", "-o", os.path.join(game, name), wav], check=True)
        os.remove(wav)
    for name, text in TEXTS.items():
        with open(os.path.join(items, name), "wb") as f:
            f.write(text.encode("cp1250"))


if __name__ == "__main__":
    main()
