local size = 128
local inside, steps = 0, 0
for y = 0, size - 1 do
  local ci = 2.0 * y / size - 1.0
  for x = 0, size - 1 do
    local cr = 2.0 * x / size - 1.5
    local zr, zi, rr, ii = 0.0, 0.0, 0.0, 0.0
    local k = 0
    while k < 50 and rr + ii <= 4.0 do
      zi = 2.0 * zr * zi + ci
      zr = rr - ii + cr
      rr = zr * zr
      ii = zi * zi
      k = k + 1
    end
    steps = steps + k
    if k == 50 then inside = inside + 1 end
  end
end
print("result " .. inside .. " " .. steps)
