class Node:
    __slots__ = ("left", "right")
    def __init__(self):
        self.left = None
        self.right = None
def grow(depth):
    n = Node()
    if depth > 0:
        n.left = grow(depth - 1)
        n.right = grow(depth - 1)
    return n
def walk(n, depth):
    if depth == 0:
        return 1
    return 1 + walk(n.left, depth - 1) + walk(n.right, depth - 1)
def main():
    total = 0
    for frame in range(200):
        total += walk(grow(10), 10)
    print("result", total, 0)
main()
