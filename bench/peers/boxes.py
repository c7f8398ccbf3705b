def main():
    n = 300
    x0, x1, y0, y1, vx, vy = [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n, [0.0] * n
    seed = 7
    for i in range(n):
        seed = (seed * 75 + 74) % 65537
        x0[i] = float(seed % 600)
        seed = (seed * 75 + 74) % 65537
        x1[i] = x0[i] + (seed % 33 + 4)
        seed = (seed * 75 + 74) % 65537
        y0[i] = float(seed % 440)
        seed = (seed * 75 + 74) % 65537
        y1[i] = y0[i] + (seed % 33 + 4)
        vx[i] = float((i + 1) % 7 - 3)
        vy[i] = float((i + 1) % 5 - 2)
    hits = 0
    for frame in range(100):
        for i in range(n):
            x0[i] += vx[i]
            x1[i] += vx[i]
            if x0[i] < 0.0 or x1[i] > 640.0:
                vx[i] = -vx[i]
            y0[i] += vy[i]
            y1[i] += vy[i]
            if y0[i] < 0.0 or y1[i] > 480.0:
                vy[i] = -vy[i]
        for i in range(n - 1):
            for j in range(i + 1, n):
                if x0[i] < x1[j] and x1[i] > x0[j] and y0[i] < y1[j] and y1[i] > y0[j]:
                    hits += 1
    print("result", hits)
main()
