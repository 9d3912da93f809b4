"""Shared by the checks of the documentation: the fenced listings of a Markdown file, and a game
folder played on the headless host with the script errors it reported."""
import os
import re
import subprocess


def listings(path):
    """The fenced code blocks of a Markdown file, in order: (info word, text, first line)."""
    blocks, current, info, start = [], None, "", 0
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if line.startswith("```"):
            if current is None:
                current, info, start = [], line[3:].strip(), number + 1
            else:
                blocks.append((info, "".join(current), start))
                current = None
        elif current is not None:
            current.append(line)
    return blocks


def _log_lines(path):
    # Figures that change from run to run (memory, times) are no part of a message's identity.
    return {re.sub(r"[0-9]+", "#", l.rstrip("\n")) for l in open(path, encoding="latin-1")}


def play(qirn, game, args=(), frames=50, events=None, shots=None, shot_frames=None, level=2):
    """Plays the game folder headless with the log at the given level; returns the completed
    process and the lines of the log."""
    env = dict(os.environ, QIRN_VIDEO="headless", QIRN_FRAMES=str(frames),
               QIRN_LOG=os.path.join(game, "run-%d.log" % level))
    for name in ("QIRN_EVENTS", "QIRN_SHOTS", "QIRN_SHOT_FRAMES"):
        env.pop(name, None)
    if events is not None:
        path = os.path.join(game, "run.events")
        open(path, "w").write(events)
        env["QIRN_EVENTS"] = path
    if shots:
        os.makedirs(shots, exist_ok=True)
        env["QIRN_SHOTS"] = shots
        if shot_frames:
            env["QIRN_SHOT_FRAMES"] = ",".join(str(f) for f in shot_frames)
    cfg = os.path.join(game, "qirn.cfg")
    original = open(cfg).read() if os.path.exists(cfg) else "qirn.cfg\n"
    open(cfg, "w").write(original + "\nloglevel = %d\n" % level)
    try:
        r = subprocess.run([qirn] + list(args), cwd=game, env=env, capture_output=True, text=True,
                           errors="replace", timeout=300)
    finally:
        open(cfg, "w").write(original)
    return r, _log_lines(env["QIRN_LOG"])


# Lines the engine writes at level 2 in every run: its start-up report of the FPU, the normal
# end, and the walk region that a screen without one frees when it is left.
NOT_SCRIPT_ERRORS = ("FPU control word is set to: ", "Precision: ", "Rounding: ", "Exception masks: ",
                     "QIRN normal shutdown", "Attempt to free NULL region.")


def script_errors(qirn, game, args=(), frames=50, events=None):
    """The lines that the run wrote at level 2 (script errors) and not at level 1: a run with
    errors ends with status 0 all the same."""
    _, quiet = play(qirn, game, args, frames, events, level=1)
    r, loud = play(qirn, game, args, frames, events, level=2)
    return r, sorted(l for l in loud - quiet if not l.startswith(NOT_SCRIPT_ERRORS))
