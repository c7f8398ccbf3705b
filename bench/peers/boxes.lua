local n = 300
local x0, x1, y0, y1, vx, vy = {}, {}, {}, {}, {}, {}
local seed = 7
for i = 1, n do
  seed = (seed * 75 + 74) % 65537
  x0[i] = (seed % 600) + 0.0
  seed = (seed * 75 + 74) % 65537
  x1[i] = x0[i] + (seed % 33 + 4)
  seed = (seed * 75 + 74) % 65537
  y0[i] = (seed % 440) + 0.0
  seed = (seed * 75 + 74) % 65537
  y1[i] = y0[i] + (seed % 33 + 4)
  vx[i] = (i % 7 - 3) + 0.0
  vy[i] = (i % 5 - 2) + 0.0
end
local hits = 0
for frame = 1, 100 do
  for i = 1, n do
    x0[i] = x0[i] + vx[i]
    x1[i] = x1[i] + vx[i]
    if x0[i] < 0.0 or x1[i] > 640.0 then vx[i] = -vx[i] end
    y0[i] = y0[i] + vy[i]
    y1[i] = y1[i] + vy[i]
    if y0[i] < 0.0 or y1[i] > 480.0 then vy[i] = -vy[i] end
  end
  for i = 1, n - 1 do
    for j = i + 1, n do
      if x0[i] < x1[j] and x1[i] > x0[j] and y0[i] < y1[j] and y1[i] > y0[j] then
        hits = hits + 1
      end
    end
  end
end
print("result " .. hits)
