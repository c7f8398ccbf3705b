def main():
    n = 200000
    composite = [0] * (n + 1)
    primes = 0
    for i in range(2, n + 1):
        if composite[i] == 0:
            primes += 1
            j = i * i
            if i > n // i:
                j = n + 1
            while j <= n:
                composite[j] = 1
                j += i
    size = 1
    while size < primes * 2:
        size *= 2
    keys = [0] * (size + 1)
    values = [0] * (size + 1)
    for p in range(2, n + 1):
        if composite[p] == 0:
            h = p * 31 % size + 1
            while keys[h] != 0:
                h = h % size + 1
            keys[h] = p
            values[h] = p % 1000
    found = total = 0
    for k in range(1, n + 1):
        h = k * 31 % size + 1
        while keys[h] != 0 and keys[h] != k:
            h = h % size + 1
        if keys[h] == k:
            found += 1
            total = (total + values[h] * h) % 1000003
    print("result", primes, size, found, total)
main()
