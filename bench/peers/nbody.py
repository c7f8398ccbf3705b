import math
class Body:
    __slots__ = ("x", "y", "z", "vx", "vy", "vz", "m")
def advance(bs, dt):
    n = len(bs)
    for i in range(n):
        a = bs[i]
        for j in range(i + 1, n):
            b = bs[j]
            dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
            d2 = dx * dx + dy * dy + dz * dz + 1.0
            mag = dt / (d2 * math.sqrt(d2))
            am, bm = a.m * mag, b.m * mag
            a.vx = a.vx - dx * bm
            a.vy = a.vy - dy * bm
            a.vz = a.vz - dz * bm
            b.vx = b.vx + dx * am
            b.vy = b.vy + dy * am
            b.vz = b.vz + dz * am
    for b in bs:
        b.x = b.x + dt * b.vx
        b.y = b.y + dt * b.vy
        b.z = b.z + dt * b.vz
def energy(bs):
    e, n = 0.0, len(bs)
    for i in range(n):
        a = bs[i]
        e = e + 0.5 * a.m * (a.vx * a.vx + a.vy * a.vy + a.vz * a.vz)
        for j in range(i + 1, n):
            b = bs[j]
            dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
            e = e - a.m * b.m / math.sqrt(dx * dx + dy * dy + dz * dz + 1.0)
    return e
def main():
    bs = []
    for k in range(1, 9):
        b = Body()
        b.x, b.y, b.z = float(k * 3 % 7 - 3), float(k * 5 % 11 - 5), (k % 3 - 1) * 0.5
        b.vx, b.vy, b.vz, b.m = (k % 5 - 2) * 0.125, (k % 3 - 1) * 0.25, 0.0, 1.0 + (k % 4) * 0.25
        bs.append(b)
    before = energy(bs)
    for step in range(40000):
        advance(bs, 0.001)
    print("result", int(before * 100.0), int(energy(bs) * 100.0))
main()
