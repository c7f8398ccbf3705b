class Item:
    __slots__ = ("key", "id")
    def __init__(self, id):
        self.key = 0.0
        self.id = id
def merge(frm, to, lo, mid, hi):
    i, j, k = lo, mid + 1, lo
    while i <= mid and j <= hi:
        if frm[j].key < frm[i].key:
            to[k] = frm[j]
            j += 1
        else:
            to[k] = frm[i]
            i += 1
        k += 1
    while i <= mid:
        to[k] = frm[i]
        i += 1
        k += 1
    while j <= hi:
        to[k] = frm[j]
        j += 1
        k += 1
def order(lst, room):
    n = len(lst) - 1  # lst[0] is unused: positions start at 1
    w, p = 1, 0
    while w < n:
        lo = 1
        while lo <= n:
            mid = min(lo + w - 1, n)
            hi = min(lo + 2 * w - 1, n)
            if p % 2 == 0:
                merge(lst, room, lo, mid, hi)
            else:
                merge(room, lst, lo, mid, hi)
            lo += 2 * w
        w *= 2
        p += 1
    if p % 2 == 1:
        for m in range(1, n + 1):
            lst[m] = room[m]
def main():
    n = 2000
    lst = [None] + [Item(i) for i in range(1, n + 1)]
    room = list(lst)
    seed, sorted_, s = 7, 1, 0
    for round_ in range(40):
        for i in range(1, n + 1):
            seed = (seed * 75 + 74) % 65537
            lst[i].key = float(seed)
        order(lst, room)
        for i in range(2, n + 1):
            if lst[i - 1].key > lst[i].key:
                sorted_ = 0
        s = (s + lst[1].id + lst[n // 2].id * 3 + lst[n].id * 7) % 1000003
    print("result", sorted_, s, int(lst[1].key), int(lst[n].key))
main()
