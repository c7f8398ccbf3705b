#!/usr/bin/env python3
"""Runs every peer benchmark at the smaller of its callgrind sizes as a tolmi
game and as its Lua 5.4 twin (and its Python twin where one is sized), and
fails when a printed result differs.

usage: twins_test.py TOLMI_HEADLESS [CASE...]"""
import os
import shutil
import subprocess
import sys
import tempfile

import callgrind
from run import result_line

HERE = os.path.dirname(os.path.abspath(__file__))


def output(argv, cwd):
    proc = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    if proc.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(argv), proc.stderr[-2000:]))
    return proc.stdout, proc.stderr


def results(headless, case, scratch):
    _, patterns, sizes = callgrind.CASES[case]
    texts = sizes[0][0]
    folder = os.path.join(scratch, case)
    shutil.copytree(os.path.join(HERE, "tolmi", case), folder)
    callgrind.rewrite(os.path.join(folder, case, "Scripta", "game.tme"), patterns[0], texts[0])
    _, errors = output([headless, case + ".tmi"], folder)
    with open(os.path.join(folder, case + ".txt")) as f:
        found = {"tolmi": result_line(f.read())}
    if errors:
        found["tolmi"] += " (standard error: %s)" % errors.strip()
    runners = [("lua", ["lua5.4"], ".lua")]
    if len(patterns) > 2:
        runners.append(("python", [sys.executable or "python3"], ".py"))
    for k, (name, argv, ext) in enumerate(runners, 1):
        shutil.copy(os.path.join(HERE, case + ext), folder)
        callgrind.rewrite(os.path.join(folder, case + ext), patterns[k], texts[k])
        found[name] = result_line(output(argv + [case + ext], folder)[0])
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    headless = os.path.abspath(sys.argv[1])
    cases = sys.argv[2:] or list(callgrind.CASES)
    scratch = tempfile.mkdtemp(prefix="tolmi-twins-")
    failed = []
    try:
        for case in cases:
            found = results(headless, case, scratch)
            same = len(set(found.values())) == 1
            print("%-9s %s  %s" % (case, "same" if same else "DIFFER", found))
            if not same:
                failed.append(case)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failed:
        sys.exit("results differ: %s" % " ".join(failed))


if __name__ == "__main__":
    main()
