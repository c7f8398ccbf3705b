class Circle:
    def __init__(self, size):
        self.size = size
    def area(self, a, b):
        return (self.size * a + b) % 17
class Square:
    def __init__(self, size):
        self.size = size
    def area(self, a, b):
        return self.size * self.size + a - b
class Triangle:
    def __init__(self, size):
        self.size = size
    def area(self, a, b):
        return self.size * a // 2 + b
def main():
    kinds = [Circle, Square, Triangle]
    shapes = [kinds[k % 3](k % 10 + 1) for k in range(1, 301)]
    total = 0
    for round_ in range(1, 10001):
        a = round_ % 8
        for s in shapes:
            total += s.area(a, 3)
    print("result", total)
main()
