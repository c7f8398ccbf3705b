def main():
    size = 128
    inside = steps = 0
    for y in range(size):
        ci = 2.0 * y / size - 1.0
        for x in range(size):
            cr = 2.0 * x / size - 1.5
            zr = zi = rr = ii = 0.0
            k = 0
            while k < 50 and rr + ii <= 4.0:
                zi = 2.0 * zr * zi + ci
                zr = rr - ii + cr
                rr = zr * zr
                ii = zi * zi
                k += 1
            steps += k
            if k == 50:
                inside += 1
    print("result", inside, steps)
main()
