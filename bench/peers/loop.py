def main():
    s = 0
    for i in range(1, 10000001):
        s = s + i % 7
    print("result", s)
main()
