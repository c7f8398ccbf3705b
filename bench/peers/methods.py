class Counter:
    def __init__(self):
        self.total = 0
    def bump(self, k):
        self.total = self.total + k
def main():
    cs = [Counter(), Counter(), Counter(), Counter()]
    for i in range(1, 1000001):
        cs[i % 4].bump(i % 3)
    print("result", sum(c.total for c in cs))
main()
