local function sift(a, root, stop)
  local top = a[root]
  local child = root * 2
  while child <= stop do
    if child < stop and a[child + 1] > a[child] then child = child + 1 end
    if a[child] <= top then break end
    a[root] = a[child]
    root = child
    child = root * 2
  end
  a[root] = top
end
local function heapsort(a)
  local n = #a
  for i = n // 2, 1, -1 do sift(a, i, n) end
  for stop = n, 2, -1 do
    a[1], a[stop] = a[stop], a[1]
    sift(a, 1, stop - 1)
  end
end
local n = 100000
local a = {}
local seed = 7
for i = 1, n do
  seed = (seed * 75 + 74) % 65537
  a[i] = seed
end
heapsort(a)
local sorted, s = 1, 0
for i = 1, n do
  if i > 1 and a[i - 1] > a[i] then sorted = 0 end
  s = (s + a[i] * (i % 7)) % 1000003
end
print("result " .. sorted .. " " .. a[1] .. " " .. a[n // 2] .. " " .. a[n] .. " " .. s)
