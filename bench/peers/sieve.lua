local n = 200000
local composite = {}
for i = 1, n do composite[i] = 0 end
local primes = 0
for i = 2, n do
  if composite[i] == 0 then
    primes = primes + 1
    local j = i * i
    if i > n // i then j = n + 1 end
    while j <= n do
      composite[j] = 1
      j = j + i
    end
  end
end
local size = 1
while size < primes * 2 do size = size * 2 end
local keys, values = {}, {}
for i = 1, size do keys[i] = 0; values[i] = 0 end
for p = 2, n do
  if composite[p] == 0 then
    local h = p * 31 % size + 1
    while keys[h] ~= 0 do h = h % size + 1 end
    keys[h] = p
    values[h] = p % 1000
  end
end
local found, sum = 0, 0
for k = 1, n do
  local h = k * 31 % size + 1
  while keys[h] ~= 0 and keys[h] ~= k do h = h % size + 1 end
  if keys[h] == k then
    found = found + 1
    sum = (sum + values[h] * h) % 1000003
  end
end
print("result " .. primes .. " " .. size .. " " .. found .. " " .. sum)
