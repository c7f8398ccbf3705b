#!/usr/bin/env python3
"""Instructions per pixel of the blend spans, counted under callgrind.

Runs the sprite and fill benchmarks of a Release tree built with TOLMI_BENCH
for a few frames each and divides the instructions inside the named functions
(their callees included) by the pixels those frames draw:

  bench/span_instructions.py build-bench

The sprite cases give the "alpha" span and the whole sprite draw per pixel of
500 sprites of 32 x 32, and the layer's draw per sprite (its walk, each
sprite's set-up, clipping and span); the fill cases every mode beside
pixman's operator at 320 x 240. Counts only: the times are the benchmarks'
own.
"""
import os
import re
import subprocess
import sys
import tempfile

SPRITES = 500
SPRITE_PIXELS = SPRITES * 32 * 32
FILL_PIXELS = 320 * 240
FILL_MODES = ["add", "alpha", "copy", "fill", "flat-add", "flat-alpha", "mul", "min", "max", "ramp", "texture"]


def profile(binary, case):
    """Inclusive instructions and call counts by function name for one benchmark case."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=no", "--callgrind-out-file=" + out, binary,
                        "--benchmark_filter=^" + case + "$", "--benchmark_min_time=0.01"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        names, calls, callee = {}, {}, None
        with open(out) as f:
            for line in f:
                m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
                if m:
                    if m.group(3):
                        names[m.group(2)] = m.group(3).strip()
                    callee = names.get(m.group(2)) if m.group(1) == "cfn" else None
                    continue
                m = re.match(r"calls=(\d+)", line)
                if m and callee:
                    calls[callee] = calls.get(callee, 0) + int(m.group(1))
        text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                              capture_output=True, text=True, check=True).stdout
    inclusive = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:(.*?) \[", line)
        if m:
            inclusive[m.group(2)] = int(m.group(1).replace(",", ""))
    return inclusive, calls


def per_call(inclusive, calls, pattern):
    """Instructions of the first function matching pattern, and its calls."""
    for name, cost in inclusive.items():
        if re.search(pattern, name):
            return cost, sum(c for n, c in calls.items() if n == name or n.startswith(name.split("(")[0] + "("))
    return 0, 0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    sprites = os.path.join(build, "bin", "bench_objects_sprites")
    print(f"{'sprite case':24} {'span instr/px':>14} {'draw instr/px':>15} {'layer instr/sprite':>19}")
    for case in ["BM_SpritesAlpha/500", "BM_SpritesAlphaBall/500"]:
        inclusive, calls = profile(sprites, case)
        layer, frames = per_call(inclusive, calls, r"^layerDraw\(")
        # The rows form, and the row entry where rows are drawn one call each.
        spans = (r"spanAlphaRowsWide", r"spanKindBlend<0, 5, false, true>")
        span = sum(per_call(inclusive, calls, p)[0] for p in spans)
        draw = per_call(inclusive, calls, r"^drawRect\(")[0]
        pixels = max(frames, 1) * SPRITE_PIXELS
        print(f"{case:24} {span / pixels:14.2f} {draw / pixels:15.2f} {layer / (max(frames, 1) * SPRITES):19.0f}")
    fill = os.path.join(build, "bin", "bench_render_fill")
    print(f"\n{'mode':24} {'tolmi instr/px':>14} {'pixman instr/px':>15}")
    for mode in FILL_MODES:
        row = []
        sides = (("tolmi", r"^(brushDrawRect|rectFill)\("), ("pixman", r"^(pixman_image_composite32|pixman_fill)$"))
        for side, pattern in sides:
            inclusive, calls = profile(fill, f"{mode}/{side}/320x240")
            cost, count = per_call(inclusive, calls, pattern)
            row.append(cost / max(count, 1) / FILL_PIXELS)
        print(f"{mode:24} {row[0]:14.2f} {row[1]:15.2f}")


if __name__ == "__main__":
    main()
