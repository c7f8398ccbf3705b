local bs = {}
for k = 1, 10000 do
  bs[k] = {x = k % 640 + 0.0, y = k % 480 + 0.0, vx = k % 7 - 3 + 0.5, vy = k % 5 - 2 + 0.25}
end
for frame = 1, 1000 do
  for i = 1, #bs do
    local b = bs[i]
    b.x = b.x + b.vx
    b.y = b.y + b.vy
    if b.x < 0.0 or b.x > 640.0 then b.vx = -b.vx end
    if b.y < 0.0 or b.y > 480.0 then b.vy = -b.vy end
  end
end
local s = 0
for i = 1, #bs do s = s + math.floor((bs[i].x + bs[i].y) * 4.0) end
print("result " .. s)
