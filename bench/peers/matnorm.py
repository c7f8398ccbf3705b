import math
def times(n, v, av, transposed):
    for i in range(n):
        s = 0.0
        for j in range(n):
            a, b = i, j
            if transposed:
                a, b = j, i
            s = s + v[j] / ((a + b) * (a + b + 1) // 2 + a + 1)
        av[i] = s
def times_both(n, v, atav):
    t = [0.0] * n
    times(n, v, t, False)
    times(n, t, atav, True)
def main():
    n = 300
    u, v = [1.0] * n, [0.0] * n
    for round in range(10):
        times_both(n, u, v)
        times_both(n, v, u)
    vbv = sum(u[i] * v[i] for i in range(n))
    vv = sum(v[i] * v[i] for i in range(n))
    print("result", int(math.sqrt(vbv / vv) * 10000.0))
main()
