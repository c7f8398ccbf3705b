class Bag:
    pass
def main():
    o = Bag()
    n = 100000
    for i in range(1, n + 1):
        setattr(o, "k_" + str(i), i % 1000)
    s = 0
    for i in range(1, n + 1):
        s = s + getattr(o, "k_" + str(i))
    print("result", s)
main()
