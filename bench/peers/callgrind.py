#!/usr/bin/env python3
"""Counts instructions per unit of work under callgrind for tolmi and Lua
5.4 (and LuaJIT -joff where installed; CPython for the game-like cases):
each case runs at two sizes and the difference is divided by the
difference of their units, so start-up and shutdown cancel.

usage: callgrind.py TOLMI_HEADLESS [CASE...]"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def fib_calls(n):
    a, b = 1, 1  # calls of fib(0), fib(1)
    for _ in range(n - 1):
        a, b = b, a + b + 1
    return b


def tak_calls(x, y, z):
    calls = 0

    def tak(x, y, z):
        nonlocal calls
        calls += 1
        if not y < x:
            return z
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    tak(x, y, z)
    return calls


def mandel_steps(size):
    """The steps the Mandelbrot twin prints at the size."""
    with open(os.path.join(HERE, "mandel.py")) as f:
        source = f.read().replace("size = 128", "size = %d" % size)
    out = subprocess.run([sys.executable or "python3", "-c", source], capture_output=True, text=True, check=True)
    return int(out.stdout.split()[-1])


# case: unit, (tolmi pattern, lua pattern), and per size the replacement
# text and the units of work it makes.
CASES = {
    "balls": ("object update", (r"1 \.\. 1000\b", r"1, 1000 do"),
              [(("1 .. 10", "1, 10 do"), 10 * 10000), (("1 .. 30", "1, 30 do"), 30 * 10000)]),
    "tak": ("call", (r"tak\(24\.0, 16\.0, 8\.0\)", r"tak\(24\.0, 16\.0, 8\.0\)"),
            [(("tak(18.0, 12.0, 6.0)",) * 2, tak_calls(18, 12, 6)),
             (("tak(22.0, 16.0, 8.0)",) * 2, tak_calls(22, 16, 8))]),
    "keyed": ("member set and read", (r"n = 100000", r"n = 100000"),
              [(("n = 10000",) * 2, 10000), (("n = 20000",) * 2, 20000)]),
    "fib": ("call", (r"fib\(32\)", r"fib\(32\)"),
            [(("fib(20)",) * 2, fib_calls(20)), (("fib(24)",) * 2, fib_calls(24))]),
    "methods": ("method call", (r"i = 1 \.\. 1000000", r"i = 1, 1000000 do"),
                [(("i = 1 .. 100000", "i = 1, 100000 do"), 100000), (("i = 1 .. 200000", "i = 1, 200000 do"), 200000)]),
    "loop": ("iteration", (r"10000000", r"10000000"),
             [(("1000000",) * 2, 1000000), (("2000000",) * 2, 2000000)]),
    "array": ("element", (r"1 \.\. 10\b", r"1, 10 do"),
              [(("1 .. 1", "1, 1 do"), 1000000), (("1 .. 3", "1, 3 do"), 3000000)]),
    "objects": ("object made and collected", (r"n = 10000\b", r"n = 10000\b"),
                [(("n = 1000",) * 2, 10 * 1000), (("n = 3000",) * 2, 10 * 3000)]),
    # The game-like cases run their Python twins too: (tolmi, lua, python) patterns and texts.
    "nbody": ("pair update", (r"step = 1 \.\. 40000", r"step = 1, 40000 do", r"range\(40000\)"),
              [(("step = 1 .. 200", "step = 1, 200 do", "range(200)"), 200 * 28),
               (("step = 1 .. 600", "step = 1, 600 do", "range(600)"), 600 * 28)]),
    "trees": ("node made and walked", (r"Frame > 200", r"frame = 1, 200 do", r"range\(200\)"),
              [(("Frame > 5", "frame = 1, 5 do", "range(5)"), 5 * 2047),
               (("Frame > 15", "frame = 1, 15 do", "range(15)"), 15 * 2047)]),
    "matnorm": ("matrix entry", (r"n = 300",) * 3,
                 [(("n = 30",) * 3, 40 * 30 * 30), (("n = 60",) * 3, 40 * 60 * 60)]),
    "heapsort": ("element sorted", (r"n = 100000",) * 3,
                 [(("n = 5000",) * 3, 5000), (("n = 15000",) * 3, 15000)]),
    # units: the particle moves the program prints at each size
    "particles": ("particle move", (r"frame = 1 \.\. 1000", r"frame = 1, 1000 do", r"range\(1000\)"),
                  [(("frame = 1 .. 100", "frame = 1, 100 do", "range(100)"), 133814),
                   (("frame = 1 .. 300", "frame = 1, 300 do", "range(300)"), 536715)]),
    "grid": ("point looked up", (r"step = 1 \.\. 300", r"step = 1, 300 do", r"range\(300\)"),
             [(("step = 1 .. 10", "step = 1, 10 do", "range(10)"), 10 * 2000),
              (("step = 1 .. 30", "step = 1, 30 do", "range(30)"), 30 * 2000)]),
    "poly": ("call", (r"round = 1 \.\. 10000", r"round = 1, 10000 do", r"range\(1, 10001\)"),
             [(("round = 1 .. 100", "round = 1, 100 do", "range(1, 101)"), 100 * 300),
              (("round = 1 .. 300", "round = 1, 300 do", "range(1, 301)"), 300 * 300)]),
    "scan": ("number written, read", (r"n = 200000",) * 3,
             [(("n = 10000",) * 3, 10000), (("n = 30000",) * 3, 30000)]),
    "boxes": ("box pair tested", (r"frame = 1 \.\. 100\b", r"frame = 1, 100 do", r"range\(100\)"),
              [(("frame = 1 .. 2", "frame = 1, 2 do", "range(2)"), 2 * 44850),
               (("frame = 1 .. 6", "frame = 1, 6 do", "range(6)"), 6 * 44850)]),
    "sieve": ("number sieved, looked up", (r"n = 200000",) * 3,
              [(("n = 20000",) * 3, 20000), (("n = 60000",) * 3, 60000)]),
    "mandel": ("point step", (r"size = 128",) * 3,
               [(("size = 40",) * 3, mandel_steps(40)), (("size = 80",) * 3, mandel_steps(80))]),
    "roster": ("object sorted", (r"round = 1 \.\. 40", r"round = 1, 40 do", r"range\(40\)"),
               [(("round = 1 .. 2", "round = 1, 2 do", "range(2)"), 2 * 2000),
                (("round = 1 .. 6", "round = 1, 6 do", "range(6)"), 6 * 2000)]),
}
# Every case within 1.5x Lua; the game-like cases' geometric mean within 1.2x.
GAME_LIKE = ["nbody", "trees", "matnorm", "heapsort", "particles", "grid", "poly", "scan", "boxes", "sieve", "mandel",
             "roster"]


def instructions(argv, cwd):
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not found:
        sys.exit("failed: %s\n%s" % (" ".join(argv), proc.stderr[-2000:]))
    return int(found.group(1))


def rewrite(path, pattern, text):
    with open(path) as f:
        source = f.read()
    changed, n = re.subn(pattern, lambda _: text, source)
    if n == 0:
        sys.exit("no %r in %s" % (pattern, path))
    with open(path, "w") as f:
        f.write(changed)


def measure(headless, case, scratch):
    unit, patterns, sizes = CASES[case]
    counts = {}
    for (texts, units) in sizes:
        folder = os.path.join(scratch, case)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(os.path.join(HERE, "tolmi", case), folder)
        shutil.copy(os.path.join(HERE, case + ".lua"), folder)
        rewrite(os.path.join(folder, case, "Scripta", "game.tme"), patterns[0], texts[0])
        rewrite(os.path.join(folder, case + ".lua"), patterns[1], texts[1])
        counts.setdefault("tolmi", []).append(instructions([headless, case + ".tmi"], folder))
        counts.setdefault("lua", []).append(instructions(["lua5.4", case + ".lua"], folder))
        if shutil.which("luajit"):
            counts.setdefault("luajit", []).append(instructions(["luajit", "-joff", case + ".lua"], folder))
        if len(patterns) > 2:
            shutil.copy(os.path.join(HERE, case + ".py"), folder)
            rewrite(os.path.join(folder, case + ".py"), patterns[2], texts[2])
            counts.setdefault("python", []).append(instructions([sys.executable or "python3", case + ".py"], folder))
    du = sizes[1][1] - sizes[0][1]
    per = {name: (c[1] - c[0]) / du for name, c in counts.items()}
    jit = "  luajit -joff %8.1f" % per["luajit"] if "luajit" in per else ""
    if "python" in per:
        jit += "  python %8.1f  tolmi/python %5.2f" % (per["python"], per["tolmi"] / per["python"])
    print("%-9s instructions per %-21s tolmi %8.1f  lua %8.1f  tolmi/lua %5.2f%s" % (
        case, unit, per["tolmi"], per["lua"], per["tolmi"] / per["lua"], jit))
    return per["tolmi"] / per["lua"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    headless = os.path.abspath(sys.argv[1])
    cases = sys.argv[2:] or list(CASES)
    scratch = tempfile.mkdtemp(prefix="tolmi-callgrind-")
    try:
        ratios = {case: measure(headless, case, scratch) for case in cases}
        game_like = [ratios[c] for c in GAME_LIKE if c in ratios]
        if game_like:
            mean = math.exp(sum(math.log(r) for r in game_like) / len(game_like))
            print("game-like cases: geometric mean tolmi/lua %.2f (goal <=1.2)" % mean)
        if ratios:
            worst = max(ratios, key=ratios.get)
            print("worst case: %s, tolmi/lua %.2f (goal <=1.5 for every case)" % (worst, ratios[worst]))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
