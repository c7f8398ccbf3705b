#!/usr/bin/env python3
"""Start-up and shutdown of the window program beside the headless one: each
runs a game of two empty frames (--frames 2) on SDL's dummy drivers, in
turn, and the wall-clock milliseconds from the program's start to its end
are printed, median and least of the runs. The window program runs twice
over: with its audio device open (on the dummy audio driver), and with
sound switched off in the game's settings, which leaves out the device's
open and close.

usage: start_end.py TOLMI TOLMI_HEADLESS [RUNS]"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DUMMY_DRIVERS = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
GAME_FILES = {
    "empty/Object/game.tme": "BEGIN game GAME\n  OBJECT Scripta = game\nEND\n",
    "empty/Scripta/game.tme": "branch new(e)\nend\n",
}
MAIN = "BEGIN database MAIN\nEND\n"
NO_SOUND = "BEGIN settings SOUND\n  INTEGER Disable = 1\nEND\n"


def make_game(folder, settings):
    for name, text in GAME_FILES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    with open(os.path.join(folder, "empty.tmi"), "w") as f:
        f.write(MAIN + settings)


def wall_ms(program, folder):
    start = time.perf_counter()
    done = subprocess.run([program, "--frames", "2", "empty.tmi"], cwd=folder, env=DUMMY_DRIVERS,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    ms = 1000 * (time.perf_counter() - start)
    if done.returncode != 0:
        sys.exit("failed (%d): %s: %s" % (done.returncode, program, done.stderr.decode().strip()))
    return ms


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    window, headless = os.path.abspath(args[0]), os.path.abspath(args[1])
    runs = int(args[2]) if len(args) > 2 else 20
    scratch = tempfile.mkdtemp(prefix="tolmi-start-end-")
    try:
        sound, silent = os.path.join(scratch, "sound"), os.path.join(scratch, "silent")
        make_game(sound, "")
        make_game(silent, NO_SOUND)
        cases = [("tolmi-headless", headless, sound), ("tolmi", window, sound),
                 ("tolmi, sound off", window, silent)]
        times = {name: [] for name, _, _ in cases}
        for _ in range(runs):
            for name, program, folder in cases:
                times[name].append(wall_ms(program, folder))
        print("two empty frames on SDL's dummy drivers, wall-clock ms from start to end, %d runs each" % runs)
        for name, _, _ in cases:
            print("  %-18s median %7.1f   least %7.1f" % (name, statistics.median(times[name]), min(times[name])))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
