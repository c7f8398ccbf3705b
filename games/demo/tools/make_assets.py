#!/usr/bin/env python3
"""Draws the demo's images and makes its sounds.

Writes uncompressed 32-bit TGA images with their frame descriptors into the
texture library "demo/Texture/art" and, through sox, one sample per game
event into "demo/Sound" (see SOUNDS) and the tune "demo/Music/tune.ogg".
Colours are stored premultiplied with alpha as coverage: transparent pixels
are all zero. sox runs with -R, so the samples come out the same on every
run (the tune's Ogg stream number still differs).

Run from games/demo: python3 tools/make_assets.py
"""
import math
import os
import struct
import subprocess

ART = "demo/Texture/art"
SOUND = "demo/Sound"
MUSIC = "demo/Music"


def tga(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) with y = 0 the top row."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    rows = []
    for y in reversed(range(height)):  # TGA rows run bottom to top
        row = bytearray()
        for x in range(width):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    with open(path, "wb") as f:
        f.write(header + b"".join(rows))


def descriptor(path, shift, rows):
    with open(path, "w") as f:
        f.write(f"{shift} {rows}\n")


def shade(colour, k):
    return tuple(min(255, int(c * k)) for c in colour)


def ship(x, y):
    """Four 16 x 16 frames side by side: a round ship whose flame flickers."""
    frame, fx = divmod(x, 16)
    dx, dy = fx - 7.5, y - 7.5
    d = math.hypot(dx, dy)
    if d < 6.0:
        light = 1.0 - 0.5 * (dx + dy + 12) / 24
        return shade((80, 200, 255), 0.6 + light) + (255,)
    if d < 7.5:
        return (20, 60, 120, 255)
    flame = 2 + frame % 2 * 2 + (frame == 3)
    if fx in (6, 7, 8, 9) and 15 - y < flame and y > 12:
        return (255, 160, 40, 255)
    return (0, 0, 0, 0)


def coin(x, y):
    """Four 8 x 8 frames: a gold coin turning (its width shrinks and grows)."""
    frame, fx = divmod(x, 8)
    half = (3.5, 2.5, 1.0, 2.5)[frame]
    dx, dy = (fx - 3.5) / max(half, 0.5), (y - 3.5) / 3.5
    if dx * dx + dy * dy <= 1.0:
        edge = dx * dx + dy * dy > 0.55
        return (200, 140, 20, 255) if edge else (255, 220, 60, 255)
    return (0, 0, 0, 0)


def rock(x, y):
    """One 24 x 24 frame: a grey boulder with a few cracks."""
    dx, dy = x - 11.5, y - 11.5
    r = 10.5 + 1.2 * math.sin(math.atan2(dy, dx) * 5)
    if math.hypot(dx, dy) > r:
        return (0, 0, 0, 0)
    k = 0.7 + 0.3 * ((x * 7 + y * 13) % 5) / 4
    if (x + 2 * y) % 9 == 0:
        k = 0.45
    return shade((150, 140, 130), k) + (255,)


def tile(x, y):
    """A 32 x 32 floor tile: dark blue with a lighter grid line."""
    if x == 0 or y == 0:
        return (30, 40, 80, 255)
    return (12, 16, 40, 255)


# The samples of the game's events: name -> sox effects after "synth", or a
# list of (seconds, tone) notes played one after the other.
SOUNDS = {
    "pick": ["0.12", "sine", "660-1320", "fade", "0", "0.12", "0.06", "vol", "0.6"],
    "crash": ["0.45", "brownnoise", "lowpass", "900", "fade", "0", "0.45", "0.4", "vol", "0.9"],
    "blast": ["0.35", "pinknoise", "sine", "amod", "30", "fade", "0", "0.35", "0.3", "vol", "0.7"],
    "dud": ["0.08", "square", "90", "fade", "0", "0.08", "0.04", "vol", "0.3"],
    "tick": ["0.04", "square", "1200", "fade", "0", "0.04", "0.03", "vol", "0.25"],
    "timeout": ["0.6", "sawtooth", "110-80", "fade", "0", "0.6", "0.3", "vol", "0.4"],
    "save": ["0.1", "sine", "880", "fade", "0", "0.1", "0.05", "vol", "0.5"],
    "load": ["0.14", "sine", "440-880", "fade", "0", "0.14", "0.05", "vol", "0.5"],
    "pause": ["0.06", "sine", "520", "fade", "0", "0.06", "0.03", "vol", "0.4"],
    "clear": [(0.07, "C5"), (0.07, "E5"), (0.07, "G5"), (0.2, "C6")],
    "start": [(0.08, "C4"), (0.08, "G4"), (0.16, "C5")],
    "over": [(0.2, "G4"), (0.2, "E4"), (0.2, "C4"), (0.5, "G3")],
    "best": [(0.07, "C5"), (0.07, "E5"), (0.07, "G5"), (0.07, "C6"), (0.07, "G5"), (0.3, "C6")],
}


def sox(*args):
    subprocess.run(["sox", "-R", *args], check=True)


def sample(name, how):
    out = f"{SOUND}/{name}.wav"
    head = ["-n", "-r", "22050", "-b", "16", "-c", "1"]
    if isinstance(how[0], str):
        sox(*head, out, "synth", *how)
        return
    parts = []
    for i, (seconds, tone) in enumerate(how):
        part = f"/tmp/tolmi_{name}_{i}.wav"
        sox(*head, part, "synth", str(seconds), "square", tone, "fade", "0.005", str(seconds), "0.03",
            "vol", "0.25")
        parts.append(part)
    sox(*parts, out)
    for part in parts:
        os.remove(part)


def main():
    os.makedirs(ART, exist_ok=True)
    os.makedirs(SOUND, exist_ok=True)
    os.makedirs(MUSIC, exist_ok=True)
    tga(f"{ART}/ship.tga", 64, 16, ship)
    descriptor(f"{ART}/ship.txt", 2, 1)
    tga(f"{ART}/coin.tga", 32, 8, coin)
    descriptor(f"{ART}/coin.txt", 2, 1)
    tga(f"{ART}/rock.tga", 24, 24, rock)
    tga(f"{ART}/tile.tga", 32, 32, tile)
    for name, how in SOUNDS.items():
        sample(name, how)
    notes = ["C4", "E4", "G4", "C5", "A3", "C4", "E4", "A4", "F3", "A3", "C4", "F4", "G3", "B3", "D4", "G4"]
    parts = []
    for i, n in enumerate(notes):
        part = f"/tmp/tolmi_note_{i}.wav"
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", part, "synth", "0.25", "triangle", n,
                        "fade", "0.01", "0.25", "0.08", "vol", "0.3"], check=True)
        parts.append(part)
    subprocess.run(["sox", *parts, "-C", "2", f"{MUSIC}/tune.ogg"], check=True)
    for part in parts:
        os.remove(part)


if __name__ == "__main__":
    main()
