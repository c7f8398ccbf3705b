local px, py, vx, vy, life = {}, {}, {}, {}, {}
local seed = 1
local function roll(n)
  seed = (seed * 75 + 74) % 65537
  return seed % n
end
local function spawn()
  local k = #px + 1
  px[k] = roll(640) + 0.0
  py[k] = roll(480) + 0.0
  vx[k] = (roll(33) - 16) / 8.0
  vy[k] = (roll(33) - 16) / 8.0
  life[k] = roll(100) + 1.0
end
local function remove(t, i)
  local n = #t
  t[i] = t[n]
  t[n] = nil
end
local moved = 0
for frame = 1, 1000 do
  for k = 1, 40 do spawn() end
  local i = 1
  while i <= #px do
    px[i] = px[i] + vx[i]
    py[i] = py[i] + vy[i]
    if px[i] < 0.0 or px[i] > 640.0 then vx[i] = -vx[i] end
    if py[i] < 0.0 or py[i] > 480.0 then vy[i] = -vy[i] end
    life[i] = life[i] - 1.0
    moved = moved + 1
    if life[i] <= 0.0 then
      remove(px, i); remove(py, i); remove(vx, i); remove(vy, i); remove(life, i)
    else
      i = i + 1
    end
  end
end
local function trunc(x) if x >= 0 then return math.floor(x) else return math.ceil(x) end end
local s = 0
for i = 1, #px do s = s + trunc((px[i] + py[i]) * 8.0) end
print("result " .. moved .. " " .. #px .. " " .. s)
