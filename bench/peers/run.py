#!/usr/bin/env python3
"""Runs each peer program as a tolmi game, a Lua 5.4 script and a Python 3
script, alternately, and prints the median CPU-time ratios, tolmi over each
peer. Start-up is measured on an empty program per runtime and subtracted.

usage: run.py TOLMI_HEADLESS [REPEATS]"""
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
]


def cpu_seconds(argv, cwd):
    """Runs argv; returns (user + system CPU seconds, stdout)."""
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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
    def __init__(self, headless, scratch):
        self.headless = headless
        self.scratch = scratch

    def tolmi(self, case):
        folder = os.path.join(self.scratch, case)
        log = os.path.join(folder, case + ".txt")
        if os.path.exists(log):
            os.remove(log)
        seconds, _ = cpu_seconds([self.headless, case + ".tmi"], folder)
        with open(log) as f:
            return seconds, result_line(f.read())

    def lua(self, case):
        if case == "empty":
            seconds, out = cpu_seconds(["lua5.4", "-e", "print('result')"], HERE)
        else:
            seconds, out = cpu_seconds(["lua5.4", case + ".lua"], HERE)
        return seconds, result_line(out)

    def python(self, case):
        if case == "empty":
            seconds, out = cpu_seconds([PYTHON, "-c", "print('result')"], HERE)
        else:
            seconds, out = cpu_seconds([PYTHON, case + ".py"], HERE)
        return seconds, result_line(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    headless = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    scratch = tempfile.mkdtemp(prefix="tolmi-peers-")
    try:
        for case in ["empty"] + [c[0] for c in CASES]:
            shutil.copytree(os.path.join(HERE, "tolmi", case), os.path.join(scratch, case))
        runner = Runner(headless, scratch)
        peers = [("tolmi", runner.tolmi), ("lua", runner.lua), ("python", runner.python)]
        times = {}
        failed = False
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
        print("median CPU seconds of %d runs, start-up subtracted (tolmi %.3f, lua %.3f, python %.3f)"
              % (repeats, start["tolmi"], start["lua"], start["python"]))
        print("%-28s %8s %8s %8s %10s %10s %6s" % ("case", "tolmi", "lua", "python", "tolmi/lua", "tolmi/py", "goal"))
        for case, text, goal in CASES:
            t = {name: max(statistics.median(times[(case, name)]) - start[name], 1e-4) for name, _ in peers}
            over_lua = t["tolmi"] / t["lua"]
            over_py = t["tolmi"] / t["python"]
            met = (goal is None or over_lua <= goal) and over_py < 1.0
            print("%-28s %8.3f %8.3f %8.3f %10.2f %10.2f %6s" % (
                text, t["tolmi"], t["lua"], t["python"], over_lua, over_py,
                ("<=%.1f " % goal if goal else "") + ("met" if met else "MISS")))
        if failed:
            sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
