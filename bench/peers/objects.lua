local sum = 0
for frame = 1, 10 do
  local n = 10000
  local last
  for i = 1, n do
    local o = {v = i, x = 0.5, next = false}
    if i % 2 == 0 then o.next = last end
    last = o
  end
  sum = sum + last.v + last.next.v
  collectgarbage()
end
print("result " .. sum)
