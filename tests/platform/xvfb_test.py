#!/usr/bin/env python3
"""The SDL window on an X server without a window manager (Xvfb): full screen covers the whole
screen with the frame scaled to fit, its aspect ratio kept and black borders beside it; a window
shows the frame at its size, and once the window is resized, the frame scaled to the window's
new size with black borders. Each is compared with the headless capture of the same frame
(ImageMagick's capture of the X display against a composition of the headless PNG), and a click
of the X pointer (XTest) at a point of the screen reaches the game at the frame's point under it.
Skipped (77) where Xvfb, ImageMagick or XTest is missing."""
import concurrent.futures
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from xvfb import start_xvfb  # noqa: E402

QIRN = os.environ["QIRN"]
QIRNTOOL = os.path.abspath(os.environ["QIRNTOOL"])
SHOT = 30  # the start banner is gone after 25 frames
FRAMES = 500  # only should the window's close request never arrive

SCENE = """
object main kind screen with 0
  body {
    AddObject "back"
    sleep 1000
    stop
  }
  stop
end

object back kind object with 0
  MakeBackground
  SetObjectPicture "backpic"
  stop
end
"""


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def make_game(game):
    os.mkdir(game)
    with open(os.path.join(game, "qirn.cfg"), "w") as f:
        f.write("qirn.cfg\nvideomode = 640x480x32\nnormalize_speed = 1\nloguseractions = 1\n")
    # Blocks of different colours and one-pixel lines: a shift or a stretch by one pixel shows.
    draw = ["xc:#203040", "-fill", "#e0c020", "-draw", "rectangle 0,0 319,239", "-fill", "#20a0e0",
            "-draw", "rectangle 320,240 639,479", "-stroke", "#ff0000", "-draw", "line 0,100 639,100",
            "-stroke", "#00ff00", "-draw", "line 101,0 101,479", "-stroke", "#ffffff", "-draw",
            "point 639,479", "-draw", "point 0,479"]
    subprocess.run(["convert", "-size", "640x480"] + draw + ["-type", "TrueColor", "BMP3:" + os.path.join(game, "back.bmp")],
                   check=True)
    with open(os.path.join(game, "scene.qs"), "w") as f:
        f.write(SCENE)
    db = os.path.join(game, "data.adb")
    name = os.path.join(game, "name.txt")
    with open(name, "w") as f:
        f.write("back.bmp")
    for args in (["adb", "create", db], ["asm", os.path.join(game, "scene.qs"), "--db", db],
                 ["adb", "put", db, "backpic", name]):
        subprocess.run([QIRNTOOL] + args, check=True, capture_output=True)


class XTest:
    """The X pointer moved and clicked through the XTest extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                               ctypes.c_uint]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise OSError("cannot open " + display)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, 0, x, y, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.2)  # the game sees the pointer there for a few frames, as a player's
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)

    def close_window(self, window):
        """What a window manager's close box sends: the WM_DELETE_WINDOW client message."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.x11.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.x11.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        self.x11.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.x11.XFlush(self.dpy)

    def move_resize(self, window, x, y, w, h):
        """Without a window manager the X server does what is asked at once."""
        self.x11.XMoveResizeWindow(self.dpy, window, x, y, w, h)
        self.x11.XFlush(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def window_info(display):
    """The game window's id and the screen position of its top left corner."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", "Ashen Lighthouse"], capture_output=True, text=True).stdout
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    window = int(out.split("Window id:")[1].split()[0], 16)
    return window, (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]))


def run_on_x(game, work, name, size, window, point, resize=None):
    """Runs the game on a fresh X server; the screen at frame SHOT, the log's user actions, and
    with resize (x, y, w, h) the screen once the window was moved and resized so."""
    xvfb, display = start_xvfb(size)
    shots = os.path.join(work, name)
    os.mkdir(shots)
    log = os.path.join(work, name + ".log")
    env = dict(os.environ, DISPLAY=display, QIRN_VIDEO="sdl", QIRN_FRAMES=str(FRAMES), QIRN_SHOTS=shots,
               QIRN_SHOT_FRAMES=str(SHOT), QIRN_LOG=log, ASAN_OPTIONS="detect_leaks=0")
    env.pop("SDL_VIDEODRIVER", None)
    try:
        game_run = subprocess.Popen([QIRN] + (["w"] if window else []), cwd=game, env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        shot = os.path.join(shots, "frame-%05d.png" % SHOT)
        deadline = time.time() + 20
        while not os.path.exists(shot) and game_run.poll() is None and time.time() < deadline:
            time.sleep(0.02)
        time.sleep(0.1)  # the frame is drawn; the scene stands from here on
        screen = os.path.join(work, name + "-screen.png")
        subprocess.run(["import", "-display", display, "-window", "root", screen], check=True)
        xid, origin = window_info(display)
        if not window:
            origin = (0, 0)
        xtest = XTest(display)
        xtest.click(origin[0] + point[0], origin[1] + point[1])
        resized = None
        if resize:
            xtest.move_resize(xid, *resize)
            time.sleep(0.3)  # a few frames: the size change reaches the game, which draws again
            resized = os.path.join(work, name + "-resized.png")
            subprocess.run(["import", "-display", display, "-window", "root", resized], check=True)
        time.sleep(0.1)
        xtest.close_window(xid)  # the game ends as a player ends it with the close box
        err = game_run.communicate(timeout=30)[1]
        xtest.close()
    finally:
        xvfb.kill()
        xvfb.wait()
    if game_run.returncode != 0:
        sys.exit("%s: qirn ended with %d: %s" % (name, game_run.returncode, err))
    with open(log, errors="replace") as f:
        actions = [line.strip() for line in f if line.startswith("ua:")]
    return screen, origin, actions, resized


def differing_pixels(a, b):
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return r.stderr.strip()


def main():
    for tool in ("Xvfb", "import", "compare", "convert", "xwininfo"):
        if not shutil.which(tool):
            skip("no " + tool)
    if not ctypes.util.find_library("Xtst") and not os.path.exists("/usr/lib/x86_64-linux-gnu/libXtst.so.6"):
        skip("no XTest library")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "game")
        make_game(game)
        headless = os.path.join(work, "headless")
        os.mkdir(headless)
        env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES=str(SHOT), QIRN_SHOTS=headless,
                   QIRN_SHOT_FRAMES=str(SHOT))
        subprocess.run([QIRN], cwd=game, env=env, check=True, capture_output=True)
        frame = os.path.join(headless, "frame-%05d.png" % SHOT)

        # Full screen on a 1920x960 screen: the frame at twice its size, 320 columns of black on
        # either side; the click at screen (520, 240) is the frame's (100, 120). A window on a
        # 1600x1000 screen: the frame at its own size where the window is. Each on its own X
        # server, at the same time.
        # (Two folders: one instance runs per game folder.)
        other = os.path.join(work, "game2")
        shutil.copytree(game, other)
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            full = pool.submit(run_on_x, game, work, "full", "1920x960", False, (520, 240))
            window = pool.submit(run_on_x, other, work, "window", "1600x1000", True, (100, 120), (0, 0, 1400, 960))
            full, window = full.result(), window.result()

        screen, _, actions, _ = full
        want = os.path.join(work, "full-want.png")
        subprocess.run(["convert", "-size", "1920x960", "xc:black", "(", frame, "-filter", "point", "-resize", "200%", ")",
                        "-geometry", "+320+0", "-composite", want], check=True)
        diff = differing_pixels(screen, want)
        if diff != "0":
            failures.append("full screen: %s pixels differ from the headless frame scaled to fit" % diff)
        if "ua: move 100,120 charpos(0,0,0)" not in actions:
            failures.append("full screen: a click at the frame's (100, 120) logged %s" % actions)

        screen, (x, y), actions, resized = window
        crop = os.path.join(work, "window-crop.png")
        subprocess.run(["convert", screen, "-crop", "640x480+%d+%d" % (x, y), "+repage", crop], check=True)
        diff = differing_pixels(crop, frame)
        if diff != "0":
            failures.append("window at %d,%d: %s pixels differ from the headless frame" % (x, y, diff))
        if "ua: move 100,120 charpos(0,0,0)" not in actions:
            failures.append("window: a click at the frame's (100, 120) logged %s" % actions)
        # Resized to 1400x960 at the screen's corner: twice the size, 60 columns of black beside.
        crop = os.path.join(work, "resized-crop.png")
        subprocess.run(["convert", resized, "-crop", "1400x960+0+0", "+repage", crop], check=True)
        want = os.path.join(work, "resized-want.png")
        subprocess.run(["convert", "-size", "1400x960", "xc:black", "(", frame, "-filter", "point", "-resize", "200%", ")",
                        "-geometry", "+60+0", "-composite", want], check=True)
        diff = differing_pixels(crop, want)
        if diff != "0":
            failures.append("resized window: %s pixels differ from the headless frame scaled to fit" % diff)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
