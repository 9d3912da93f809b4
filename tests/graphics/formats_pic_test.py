# qirntool pic against the outside tools: every tool-made picture and animation, loaded as the
# engine loads it in each depth and layout, must agree with ImageMagick's, djpeg's or ffmpeg's
# own decoding at the precision of the display's pixels.
import os
import subprocess
import sys
import tempfile

QIRNTOOL = os.environ["QIRNTOOL"]
failures = []


def run(args, check=True):
    r = subprocess.run(args, capture_output=True)
    if check and r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
    return r


def ppm_pixels(data):
    # Binary PNM (P5 grey or P6 colour): the pixels as R, G, B bytes.
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    pixels = data[i + 1:]
    if fields[0] == b"P5":
        pixels = bytes(b for v in pixels for b in (v, v, v))
    return int(fields[1]), int(fields[2]), pixels


def magick_rgb(path):
    return run(["convert", path, "-depth", "8", "rgb:-"]).stdout


def djpeg_rgb(path):
    return ppm_pixels(run(["djpeg", "-dct", "fast", "-nosmooth", path]).stdout)[2]


def ffmpeg_rgb(path):
    return run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]).stdout


def coarse(rgb, depth, layout):
    # The colours a display of that depth can hold, as the engine expands them.
    if depth != 16:
        return rgb
    gmask = 0xFC if layout == 565 else 0xF8
    out = bytearray(rgb)
    for k in range(0, len(out), 3):
        out[k] &= 0xF8
        out[k + 1] &= gmask
        out[k + 2] &= 0xF8
    return bytes(out)


def pattern(w, h, seed=0):
    d = bytearray()
    for y in range(h):
        for x in range(w):
            d += bytes([x * 255 // (w - 1), y * 255 // (h - 1), 200 if ((x // 8 + y // 8 + seed) & 1) else 40])
    return bytes(d)


def distinct256(w, h):
    d = bytearray()
    for y in range(h):
        for x in range(w):
            i = (x + y * w) % 256
            d += bytes([i, (i * 7) & 255, 255 - i])
    return bytes(d)


def write_ppm(path, w, h, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + rgb)


MODES = [(8, 565), (16, 565), (16, 555), (32, 565)]


def check_picture(name, path, expected, loads_in_8, extra=()):
    for depth, layout in MODES:
        out = name.replace(" ", "_") + ".%d_%d.ppm" % (depth, layout)
        r = run([QIRNTOOL, "pic", path, "--depth", str(depth), "--layout", str(layout), "--out", out] + list(extra),
                check=False)
        label = "%s at %d bits (%d)" % (name, depth, layout)
        if depth == 8 and not loads_in_8:
            if r.returncode != 1:
                failures.append(label + ": should be refused")
            continue
        if r.returncode != 0:
            failures.append(label + ": " + r.stderr.decode(errors="replace"))
            continue
        with open(out, "rb") as f:
            got = ppm_pixels(f.read())[2]
        want = coarse(expected, depth, layout)
        if got != want:
            diff = next(i for i in range(min(len(got), len(want))) if got[i] != want[i]) if len(got) == len(want) else -1
            failures.append("%s: differs (sizes %d, %d; first difference at byte %d)" % (label, len(got), len(want), diff))


def main():
    with tempfile.TemporaryDirectory() as d:
        os.chdir(d)
        w, h = 37, 20
        write_ppm("true.ppm", w, h, pattern(w, h))
        write_ppm("pal.ppm", w, h, distinct256(w, h))
        made = [
            ("im24.bmp", ["convert", "true.ppm", "-type", "TrueColor", "BMP3:im24.bmp"], magick_rgb, False),
            ("ff24.bmp", ["ffmpeg", "-v", "error", "-y", "-i", "true.ppm", "-c:v", "bmp", "-pix_fmt", "bgr24", "ff24.bmp"],
             magick_rgb, False),
            ("im8.bmp", ["convert", "pal.ppm", "-type", "Palette", "-compress", "None", "BMP3:im8.bmp"], magick_rgb, True),
            ("im.pcx", ["convert", "true.ppm", "-type", "TrueColor", "PCX:im.pcx"], magick_rgb, False),
            ("ff.pcx", ["ffmpeg", "-v", "error", "-y", "-i", "true.ppm", "-c:v", "pcx", "-pix_fmt", "rgb24", "ff.pcx"],
             magick_rgb, False),
            ("c420.jpg", ["cjpeg", "-sample", "2x2", "-outfile", "c420.jpg", "true.ppm"], djpeg_rgb, False),
            ("c422.jpg", ["cjpeg", "-sample", "2x1", "-outfile", "c422.jpg", "true.ppm"], djpeg_rgb, False),
            ("c444.jpg", ["cjpeg", "-sample", "1x1", "-outfile", "c444.jpg", "true.ppm"], djpeg_rgb, False),
            ("im420.jpg", ["convert", "true.ppm", "-sampling-factor", "4:2:0", "im420.jpg"], djpeg_rgb, False),
        ]
        for name, command, decode, loads_in_8 in made:
            run(command)
            check_picture(name, name, decode(name), loads_in_8)

        # Grey JPEG: only an 8-bit display takes it (grey levels through a grey palette).
        run(["cjpeg", "-grayscale", "-outfile", "grey.jpg", "true.ppm"])
        grey = djpeg_rgb("grey.jpg")
        for depth, layout in MODES:
            r = run([QIRNTOOL, "pic", "grey.jpg", "--depth", str(depth), "--layout", str(layout), "--out", "g.ppm"],
                    check=False)
            if depth == 8:
                if r.returncode != 0:
                    failures.append("grey.jpg at 8 bits: " + r.stderr.decode(errors="replace"))
                else:
                    with open("g.ppm", "rb") as f:
                        if ppm_pixels(f.read())[2] != grey:
                            failures.append("grey.jpg at 8 bits differs")
            elif r.returncode != 1:
                failures.append("grey.jpg at %d bits should be refused" % depth)

        # A group member loads like a plain file.
        run([QIRNTOOL, "group", "pack", "pics.grp", "Pics\\Member.BMP=im24.bmp"])
        check_picture("group member", "pics/member.bmp", magick_rgb("im24.bmp"), False, ["--path", "pics.grp"])

        # AVI: every frame, ffmpeg-made bottom-up 24-bit with an index.
        aw, ah, frames = 40, 20, 3
        with open("frames.rgb", "wb") as f:
            for k in range(frames):
                f.write(pattern(aw, ah, k))
        run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "%dx%d" % (aw, ah), "-i",
             "frames.rgb", "-vf", "vflip", "-flipped_raw_rgb", "1", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
             "-fflags", "+bitexact", "-map_metadata", "-1", "anim.avi"])
        ff = ffmpeg_rgb("anim.avi")
        size = aw * ah * 3
        for depth, layout in MODES:
            r = run([QIRNTOOL, "pic", "anim.avi", "--frames", "--depth", str(depth), "--layout", str(layout), "--out",
                     "avi.ppm"], check=False)
            if depth == 8:
                if r.returncode != 1:
                    failures.append("anim.avi at 8 bits should be refused")
                continue
            if r.returncode != 0:
                failures.append("anim.avi at %d bits: %s" % (depth, r.stderr.decode(errors="replace")))
                continue
            for k in range(frames):
                with open("avi-%03d.ppm" % k, "rb") as f:
                    got = ppm_pixels(f.read())[2]
                if got != coarse(ff[k * size:(k + 1) * size], depth, layout):
                    failures.append("anim.avi frame %d at %d bits (%d) differs" % (k, depth, layout))

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("qirntool pic agrees with the tools")


main()
