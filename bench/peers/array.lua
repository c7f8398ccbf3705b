local n = 1000000
local a = {}
for i = 1, n do a[i] = i end
for pass = 1, 10 do
  for i = 1, n do a[i] = (a[i] * 3 + pass) % 1000 end
end
local s = 0
for i = 1, n do s = s + a[i] end
print("result " .. s)
