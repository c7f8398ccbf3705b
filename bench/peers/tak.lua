local function tak(x, y, z)
  if y >= x then return z end
  return tak(tak(x - 1.0, y, z), tak(y - 1.0, z, x), tak(z - 1.0, x, y))
end
print("result " .. math.floor(tak(24.0, 16.0, 8.0)))
