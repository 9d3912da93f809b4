#!/usr/bin/env python3
"""The two debug windows as real SDL windows on an X server without a window manager (Xvfb,
1024x768): "QIRN Browser window" 450x260 at the screen's top right, owned by the main window
(its transient window); "QIRN Debug/Log window" 200 wide and the screen's height at the right
edge. What each shows on the screen (ImageMagick's capture of the window) is the image the
engine drew for it. The windows are opened by the test program (test_platform, its disabled
case DebugWindows.DISABLED_OpenOnAnXServer), since nothing in the engine opens them.
Skipped (77) where Xvfb, ImageMagick or the X tools are missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from xvfb import start_xvfb  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
PROGRAM = os.path.join(os.path.dirname(os.path.abspath(os.environ["QIRN"])), "test_platform")


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def window_info(display, name):
    out = subprocess.run(["xwininfo", "-display", display, "-name", name], capture_output=True, text=True).stdout
    if "Window id:" not in out:
        return None
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return {"id": int(out.split("Window id:")[1].split()[0], 16),
            "x": int(values["Absolute upper-left X"]), "y": int(values["Absolute upper-left Y"]),
            "w": int(values["Width"]), "h": int(values["Height"])}


def differing_pixels(a, b):
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return r.stderr.strip()


def main():
    for tool in ("Xvfb", "import", "compare", "convert", "xwininfo", "xprop"):
        if not shutil.which(tool):
            skip("no " + tool)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb("%dx%d" % (SCREEN_W, SCREEN_H))
        env = dict(os.environ, DISPLAY=display, QIRN_DEBUG_SHOTS=work, ASAN_OPTIONS="detect_leaks=0")
        env.pop("SDL_VIDEODRIVER", None)
        try:
            run = subprocess.Popen([PROGRAM, "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=DebugWindows.DISABLED_OpenOnAnXServer"], env=env, cwd=work,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            deadline = time.time() + 30
            while not os.path.exists(os.path.join(work, "ready")) and run.poll() is None and time.time() < deadline:
                time.sleep(0.05)
            time.sleep(0.3)  # the windows are mapped and drawn
            main_window = window_info(display, "Ashen Lighthouse")
            browser = window_info(display, "QIRN Browser window")
            log = window_info(display, "QIRN Debug/Log window")
            shots = {}
            for name, info in (("browser", browser), ("log", log)):
                if info:
                    shots[name] = os.path.join(work, name + "-screen.png")
                    subprocess.run(["import", "-display", display, "-window", str(info["id"]), shots[name]],
                                   check=True)
            owner = ""
            if browser:
                owner = subprocess.run(["xprop", "-display", display, "-id", str(browser["id"]), "WM_TRANSIENT_FOR"],
                                       capture_output=True, text=True).stdout
            open(os.path.join(work, "done"), "w").close()
            out = run.communicate(timeout=30)[0]
        finally:
            xvfb.kill()
            xvfb.wait()
        if run.returncode != 0:
            sys.exit("the test program ended with %d:\n%s" % (run.returncode, out))
        if not main_window or not browser or not log:
            sys.exit("windows missing: main %s, browser %s, log %s" % (main_window, browser, log))
        want = {"x": SCREEN_W - 450, "y": 0, "w": 450, "h": 260}
        if {k: browser[k] for k in want} != want:
            failures.append("browser window at %s, not %s" % (browser, want))
        want = {"x": SCREEN_W - 200, "y": 0, "w": 200, "h": SCREEN_H}
        if {k: log[k] for k in want} != want:
            failures.append("log window at %s, not %s" % (log, want))
        m = re.search(r"window id # (0x[0-9a-f]+)", owner)
        if not m or int(m.group(1), 16) != main_window["id"]:
            failures.append("the browser window is not owned by the main window (%r, main 0x%x)"
                            % (owner.strip(), main_window["id"]))
        # The log window lies over the browser's right part, and the main window (raised, so
        # that it keeps the input) may reach over the log's left edge: those parts are not
        # compared.
        left = SCREEN_W - 200 - (SCREEN_W - 450)
        covered = max(0, min(200, main_window["x"] + main_window["w"] - log["x"]))
        crops = (("browser", "%dx260+0+0" % left), ("log", "%dx%d+%d+0" % (200 - covered, SCREEN_H, covered)))
        for name, crop in crops:
            got, drawn = os.path.join(work, name + "-got.png"), os.path.join(work, name + "-drawn.png")
            subprocess.run(["convert", shots[name], "-crop", crop, "+repage", got], check=True)
            subprocess.run(["convert", os.path.join(work, name + ".ppm"), "-crop", crop, "+repage", drawn], check=True)
            diff = differing_pixels(got, drawn)
            if diff != "0":
                failures.append("%s window: %s pixels differ from what the engine drew" % (name, diff))
        # And what was drawn is green on black: the log's bottom line has green pixels.
        colours = subprocess.run(["convert", os.path.join(work, "log-got.png"), "-crop", "200x16+0+%d" % (SCREEN_H - 16),
                                  "-unique-colors", "txt:-"], capture_output=True, text=True).stdout
        if "#00C800" not in colours.upper() or "#000000" not in colours.upper():
            failures.append("the log's last line is not green on black:\n" + colours)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
