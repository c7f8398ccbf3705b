def main():
    n = 2000
    xs, ys, dxs, dys = [0] * n, [0] * n, [0] * n, [0] * n
    seed = 3
    for i in range(n):
        seed = (seed * 75 + 74) % 65537
        xs[i] = seed % 640
        seed = (seed * 75 + 74) % 65537
        ys[i] = seed % 480
        dxs[i] = (i + 1) % 7 - 3
        dys[i] = (i + 1) % 5 - 2
    hits = 0
    for step in range(300):
        cells = [0] * (64 * 48)
        for i in range(n):
            cells[ys[i] // 10 * 64 + xs[i] // 10] += 1
        for i in range(n):
            cx, cy = xs[i] // 10, ys[i] // 10
            found = 0
            for y in range(cy - 1, cy + 2):
                if 0 <= y < 48:
                    for x in range(cx - 1, cx + 2):
                        if 0 <= x < 64:
                            here = cells[y * 64 + x]
                            if x == cx and y == cy:
                                here -= 1
                            if here > 0:
                                found = 1
                                break
                if found:
                    break
            hits += found
            x, y = xs[i] + dxs[i], ys[i] + dys[i]
            if x < 0 or x >= 640:
                dxs[i] = -dxs[i]
                x = xs[i]
            if y < 0 or y >= 480:
                dys[i] = -dys[i]
                y = ys[i]
            xs[i], ys[i] = x, y
    print("result", hits)
main()
