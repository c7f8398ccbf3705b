local n = 2000
local xs, ys, dxs, dys, cells = {}, {}, {}, {}, {}
local seed = 3
for i = 1, n do
  seed = (seed * 75 + 74) % 65537
  xs[i] = seed % 640
  seed = (seed * 75 + 74) % 65537
  ys[i] = seed % 480
  dxs[i] = i % 7 - 3
  dys[i] = i % 5 - 2
end
local hits = 0
for step = 1, 300 do
  for c = 1, 64 * 48 do cells[c] = 0 end
  for i = 1, n do
    local c = ys[i] // 10 * 64 + xs[i] // 10 + 1
    cells[c] = cells[c] + 1
  end
  for i = 1, n do
    local cx, cy = xs[i] // 10, ys[i] // 10
    local found = 0
    for y = cy - 1, cy + 1 do
      if y >= 0 and y < 48 then
        for x = cx - 1, cx + 1 do
          if x >= 0 and x < 64 then
            local here = cells[y * 64 + x + 1]
            if x == cx and y == cy then here = here - 1 end
            if here > 0 then
              found = 1
              break
            end
          end
        end
      end
      if found == 1 then break end
    end
    hits = hits + found
    local x, y = xs[i] + dxs[i], ys[i] + dys[i]
    if x < 0 or x >= 640 then dxs[i] = -dxs[i]; x = xs[i] end
    if y < 0 or y >= 480 then dys[i] = -dys[i]; y = ys[i] end
    xs[i], ys[i] = x, y
  end
end
print("result " .. hits)
