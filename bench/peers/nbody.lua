local function trunc(x) if x >= 0 then return math.floor(x) else return math.ceil(x) end end
local function advance(bs, dt)
  local n = #bs
  for i = 1, n do
    local a = bs[i]
    for j = i + 1, n do
      local b = bs[j]
      local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
      local d2 = dx * dx + dy * dy + dz * dz + 1.0
      local mag = dt / (d2 * math.sqrt(d2))
      local am, bm = a.m * mag, b.m * mag
      a.vx = a.vx - dx * bm
      a.vy = a.vy - dy * bm
      a.vz = a.vz - dz * bm
      b.vx = b.vx + dx * am
      b.vy = b.vy + dy * am
      b.vz = b.vz + dz * am
    end
  end
  for i = 1, n do
    local b = bs[i]
    b.x = b.x + dt * b.vx
    b.y = b.y + dt * b.vy
    b.z = b.z + dt * b.vz
  end
end
local function energy(bs)
  local e, n = 0.0, #bs
  for i = 1, n do
    local a = bs[i]
    e = e + 0.5 * a.m * (a.vx * a.vx + a.vy * a.vy + a.vz * a.vz)
    for j = i + 1, n do
      local b = bs[j]
      local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
      e = e - a.m * b.m / math.sqrt(dx * dx + dy * dy + dz * dz + 1.0)
    end
  end
  return e
end
local bs = {}
for k = 1, 8 do
  bs[k] = {x = k * 3 % 7 - 3.0, y = k * 5 % 11 - 5.0, z = (k % 3 - 1) * 0.5,
           vx = (k % 5 - 2) * 0.125, vy = (k % 3 - 1) * 0.25, vz = 0.0, m = 1.0 + (k % 4) * 0.25}
end
local before = energy(bs)
for step = 1, 40000 do advance(bs, 0.001) end
print("result " .. trunc(before * 100.0) .. " " .. trunc(energy(bs) * 100.0))
