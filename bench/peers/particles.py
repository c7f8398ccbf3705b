class Game:
    def __init__(self):
        self.px, self.py, self.vx, self.vy, self.life = [], [], [], [], []
        self.seed = 1
    def roll(self, n):
        self.seed = (self.seed * 75 + 74) % 65537
        return self.seed % n
    def spawn(self):
        self.px.append(float(self.roll(640)))
        self.py.append(float(self.roll(480)))
        self.vx.append((self.roll(33) - 16) / 8.0)
        self.vy.append((self.roll(33) - 16) / 8.0)
        self.life.append(float(self.roll(100) + 1))
def remove(t, i):
    t[i] = t[-1]
    t.pop()
def main():
    g = Game()
    moved = 0
    for frame in range(1000):
        for k in range(40):
            g.spawn()
        px, py, vx, vy, life = g.px, g.py, g.vx, g.vy, g.life
        i = 0
        while i < len(px):
            px[i] = px[i] + vx[i]
            py[i] = py[i] + vy[i]
            if px[i] < 0.0 or px[i] > 640.0:
                vx[i] = -vx[i]
            if py[i] < 0.0 or py[i] > 480.0:
                vy[i] = -vy[i]
            life[i] = life[i] - 1.0
            moved += 1
            if life[i] <= 0.0:
                for t in (px, py, vx, vy, life):
                    remove(t, i)
            else:
                i += 1
    s = sum(int((g.px[i] + g.py[i]) * 8.0) for i in range(len(g.px)))
    print("result", moved, len(g.px), s)
main()
