class Ball:
    __slots__ = ("x", "y", "vx", "vy")
    def __init__(self, k):
        self.x = float(k % 640)
        self.y = float(k % 480)
        self.vx = k % 7 - 3 + 0.5
        self.vy = k % 5 - 2 + 0.25
def main():
    bs = [Ball(k) for k in range(1, 10001)]
    for frame in range(1000):
        for b in bs:
            b.x = b.x + b.vx
            b.y = b.y + b.vy
            if b.x < 0.0 or b.x > 640.0:
                b.vx = -b.vx
            if b.y < 0.0 or b.y > 480.0:
                b.vy = -b.vy
    print("result", sum(int((b.x + b.y) * 4.0) for b in bs))
main()
