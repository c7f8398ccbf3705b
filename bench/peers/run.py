#!/usr/bin/env python3
"""Runs each peer program as a tolmi game, a Lua 5.4 script and a Python 3
script, alternately, and prints the median CPU-time ratios, tolmi over each
peer, both as measured and with start-up subtracted. Where luajit is
installed, its interpreter alone (-joff) runs the Lua scripts too. Start-up is measured on
an empty program per runtime; with --window the window program (on SDL's
dummy drivers) runs the empty game too, against the headless one.

usage: run.py [--window TOLMI] TOLMI_HEADLESS [REPEATS]"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The interpreter running this script: a wrapper found first on PATH (a
# version manager's shell script) would add its own noisy start-up.
PYTHON = sys.executable or "python3"
CASES = [
    # name, description, goal over Lua (None: none)
    ("loop", "integer loop, 10^7", 1.5),
    ("fib", "recursive fib(32)", 2.0),
    ("array", "per-element array loop", 2.0),
    ("methods", "method calls on instances", None),
    ("strings", "string building", None),
    ("balls", "10^4 objects moved, 1000x", None),
    ("tak", "float tak(24, 16, 8)", None),
    ("keyed", "10^5 members by name", None),
    ("objects", "10^5 small objects made and collected", None),
    ("nbody", "n-body, FLOAT members", 1.5),
    ("trees", "binary trees, purged", 1.5),
    ("matnorm", "matrix norm by power iteration, n = 300", 1.5),
    ("heapsort", "heapsort of 10^5 INTEGERS", 1.5),
    ("particles", "particles in FLOATS members", 1.5),
    ("grid", "collision grid with break", 1.5),
    ("poly", "polymorphic calls, one site", 1.5),
    ("scan", "string building, scanning", 1.5),
    ("boxes", "box overlaps, comparisons joined by and", 1.5),
    ("sieve", "sieve and open-addressing table in INTEGERS", 1.5),
    ("mandel", "Mandelbrot in FLOATs", 1.5),
    ("roster", "merge sort of 2,000 objects by a FLOAT member", 1.5),
]


# Start-up goals, the empty game's CPU seconds: the headless program's, and
# twice that for the window program's.
HEADLESS_START_GOAL = 0.008
WINDOW_START_GOAL = 2 * HEADLESS_START_GOAL
DUMMY_DRIVERS = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def cpu_seconds(argv, cwd, env=None):
    """Runs argv; returns (user + system CPU seconds, stdout)."""
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("failed (%d): %s" % (proc.returncode, " ".join(argv)))
    return usage.ru_utime + usage.ru_stime, out.decode()


def result_line(text):
    for line in text.splitlines():
        if line.startswith("result"):
            return " ".join(line.split())
    return "<no result>"


class Runner:
    def __init__(self, headless, window, scratch):
        self.headless = headless
        self.window = window
        self.scratch = scratch

    def game(self, program, case, env=None):
        folder = os.path.join(self.scratch, case)
        log = os.path.join(folder, case + ".txt")
        if os.path.exists(log):
            os.remove(log)
        seconds, _ = cpu_seconds([program, case + ".tmi"], folder, env)
        with open(log) as f:
            return seconds, result_line(f.read())

    def tolmi(self, case):
        return self.game(self.headless, case)

    def tolmi_window(self, case):
        return self.game(self.window, case, DUMMY_DRIVERS)

    def lua(self, case):
        if case == "empty":
            seconds, out = cpu_seconds(["lua5.4", "-e", "print('result')"], HERE)
        else:
            seconds, out = cpu_seconds(["lua5.4", case + ".lua"], HERE)
        return seconds, result_line(out)

    def luajit(self, case):
        if case == "empty":
            seconds, out = cpu_seconds(["luajit", "-joff", "-e", "print('result')"], HERE)
        else:
            seconds, out = cpu_seconds(["luajit", "-joff", case + ".lua"], HERE)
        return seconds, result_line(out)

    def python(self, case):
        if case == "empty":
            seconds, out = cpu_seconds([PYTHON, "-c", "print('result')"], HERE)
        else:
            seconds, out = cpu_seconds([PYTHON, case + ".py"], HERE)
        return seconds, result_line(out)


def main():
    args = sys.argv[1:]
    window = None
    if len(args) >= 2 and args[0] == "--window":
        window = os.path.abspath(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    headless = os.path.abspath(args[0])
    repeats = int(args[1]) if len(args) > 1 else 5
    scratch = tempfile.mkdtemp(prefix="tolmi-peers-")
    try:
        for case in ["empty"] + [c[0] for c in CASES]:
            shutil.copytree(os.path.join(HERE, "tolmi", case), os.path.join(scratch, case))
        runner = Runner(headless, window, scratch)
        peers = [("tolmi", runner.tolmi), ("lua", runner.lua), ("python", runner.python)]
        if shutil.which("luajit"):
            peers.append(("luajit", runner.luajit))
        times = {}
        failed = False
        for _ in range(repeats if window else 0):
            times.setdefault(("empty", "window"), []).append(runner.tolmi_window("empty")[0])
        for case in ["empty"] + [c[0] for c in CASES]:
            for _ in range(repeats):
                results = {}
                for name, run in peers:
                    seconds, result = run(case)
                    times.setdefault((case, name), []).append(seconds)
                    results[name] = result
                if len(set(results.values())) != 1:
                    print("%s: results differ: %s" % (case, results))
                    failed = True
        start = {name: statistics.median(times[("empty", name)]) for name, _ in peers}
        print("empty program, median CPU ms of %d runs: tolmi-headless %.2f (goal <=%.0f %s), lua %.2f, python %.2f"
              % (repeats, 1000 * start["tolmi"], 1000 * HEADLESS_START_GOAL,
                 "met" if start["tolmi"] <= HEADLESS_START_GOAL else "MISS", 1000 * start["lua"],
                 1000 * start["python"]))
        if window:
            window_start = statistics.median(times[("empty", "window")])
            over = window_start / max(start["tolmi"], 1e-4)
            print("empty program, median CPU ms: tolmi on dummy drivers %.2f (goal <=%.0f %s), %.2f x tolmi-headless"
                  % (1000 * window_start, 1000 * WINDOW_START_GOAL,
                     "met" if window_start <= WINDOW_START_GOAL else "MISS", over))
        print("median CPU seconds, then tolmi's ratios as measured and with start-up subtracted")
        jit = any(name == "luajit" for name, _ in peers)
        print("%-28s %8s %8s %8s %10s %10s %10s %10s %6s%s" % (
            "case", "tolmi", "lua", "python", "raw/lua", "raw/py", "tolmi/lua", "tolmi/py", "goal",
            "  luajit-joff tolmi/jit" if jit else ""))
        for case, text, goal in CASES:
            raw = {name: max(statistics.median(times[(case, name)]), 1e-4) for name, _ in peers}
            t = {name: max(raw[name] - start[name], 1e-4) for name, _ in peers}
            over_lua = t["tolmi"] / t["lua"]
            over_py = t["tolmi"] / t["python"]
            met = (goal is None or over_lua <= goal) and over_py < 1.0
            jit_columns = "  %11.3f %9.2f" % (raw["luajit"], t["tolmi"] / t["luajit"]) if jit else ""
            print("%-28s %8.3f %8.3f %8.3f %10.2f %10.2f %10.2f %10.2f %6s%s" % (
                text, raw["tolmi"], raw["lua"], raw["python"], raw["tolmi"] / raw["lua"],
                raw["tolmi"] / raw["python"], over_lua, over_py,
                ("<=%.1f " % goal if goal else "") + ("met" if met else "MISS"), jit_columns))
        if failed:
            sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
