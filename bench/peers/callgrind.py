#!/usr/bin/env python3
"""Counts instructions per unit of work under callgrind for tolmi and Lua
5.4 (and LuaJIT -joff where installed): each case runs at two sizes and the
difference is divided by the difference of their units, so start-up and
shutdown cancel.

usage: callgrind.py TOLMI_HEADLESS [CASE...]"""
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
    "loop": ("iteration", (r"10000000", r"10000000"),
             [(("1000000",) * 2, 1000000), (("2000000",) * 2, 2000000)]),
    "array": ("element", (r"1 \.\. 10\b", r"1, 10 do"),
              [(("1 .. 1", "1, 1 do"), 1000000), (("1 .. 3", "1, 3 do"), 3000000)]),
    "objects": ("object made and collected", (r"n = 10000\b", r"n = 10000\b"),
                [(("n = 1000",) * 2, 10 * 1000), (("n = 3000",) * 2, 10 * 3000)]),
}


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
    du = sizes[1][1] - sizes[0][1]
    per = {name: (c[1] - c[0]) / du for name, c in counts.items()}
    jit = "  luajit -joff %8.1f" % per["luajit"] if "luajit" in per else ""
    print("%-6s instructions per %-20s tolmi %8.1f  lua %8.1f  tolmi/lua %5.2f%s" % (
        case, unit, per["tolmi"], per["lua"], per["tolmi"] / per["lua"], jit))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    headless = os.path.abspath(sys.argv[1])
    cases = sys.argv[2:] or list(CASES)
    scratch = tempfile.mkdtemp(prefix="tolmi-callgrind-")
    try:
        for case in cases:
            measure(headless, case, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
