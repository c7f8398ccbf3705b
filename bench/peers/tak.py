def tak(x, y, z):
    if y >= x:
        return z
    return tak(tak(x - 1.0, y, z), tak(y - 1.0, z, x), tak(z - 1.0, x, y))
print("result", int(tak(24.0, 16.0, 8.0)))
