def main():
    n = 1000000
    a = list(range(1, n + 1))
    for p in range(1, 11):
        for i in range(n):
            a[i] = (a[i] * 3 + p) % 1000
    print("result", sum(a))
main()
