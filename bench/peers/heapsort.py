def sift(a, root, stop):
    top = a[root]
    child = root * 2
    while child <= stop:
        if child < stop and a[child + 1] > a[child]:
            child += 1
        if a[child] <= top:
            break
        a[root] = a[child]
        root = child
        child = root * 2
    a[root] = top
def heapsort(a):
    n = len(a) - 1  # a[0] is unused: positions start at 1
    for i in range(n // 2, 0, -1):
        sift(a, i, n)
    for stop in range(n, 1, -1):
        a[1], a[stop] = a[stop], a[1]
        sift(a, 1, stop - 1)
def main():
    n = 100000
    a = [0] * (n + 1)
    seed = 7
    for i in range(1, n + 1):
        seed = (seed * 75 + 74) % 65537
        a[i] = seed
    heapsort(a)
    sorted_, s = 1, 0
    for i in range(1, n + 1):
        if i > 1 and a[i - 1] > a[i]:
            sorted_ = 0
        s = (s + a[i] * (i % 7)) % 1000003
    print("result", sorted_, a[1], a[n // 2], a[n], s)
main()
