import gc


class Node:
    __slots__ = ("v", "x", "next")

    def __init__(self):
        self.v = 0
        self.x = 0.0
        self.next = None


def main():
    total = 0
    for frame in range(10):
        n = 10000
        last = None
        for i in range(1, n + 1):
            o = Node()
            o.v = i
            o.x = 0.5
            if i % 2 == 0:
                o.next = last
            last = o
        total = total + last.v + last.next.v
        gc.collect()
    print("result", total)


main()
