local function merge(from, to, lo, mid, hi)
  local i, j, k = lo, mid + 1, lo
  while i <= mid and j <= hi do
    if from[j].key < from[i].key then
      to[k] = from[j]
      j = j + 1
    else
      to[k] = from[i]
      i = i + 1
    end
    k = k + 1
  end
  while i <= mid do
    to[k] = from[i]
    i = i + 1
    k = k + 1
  end
  while j <= hi do
    to[k] = from[j]
    j = j + 1
    k = k + 1
  end
end
local function order(list, room)
  local n = #list
  local w, pass = 1, 0
  while w < n do
    local lo = 1
    while lo <= n do
      local mid = math.min(lo + w - 1, n)
      local hi = math.min(lo + 2 * w - 1, n)
      if pass % 2 == 0 then merge(list, room, lo, mid, hi) else merge(room, list, lo, mid, hi) end
      lo = lo + 2 * w
    end
    w = w * 2
    pass = pass + 1
  end
  if pass % 2 == 1 then
    for m = 1, n do list[m] = room[m] end
  end
end
local n = 2000
local list, room = {}, {}
for i = 1, n do
  list[i] = {key = 0.0, id = i}
  room[i] = list[i]
end
local seed, sorted, s = 7, 1, 0
for round = 1, 40 do
  for i = 1, n do
    seed = (seed * 75 + 74) % 65537
    list[i].key = seed + 0.0
  end
  order(list, room)
  for i = 2, n do
    if list[i - 1].key > list[i].key then sorted = 0 end
  end
  s = (s + list[1].id + list[n // 2].id * 3 + list[n].id * 7) % 1000003
end
print("result " .. sorted .. " " .. s .. " " .. math.floor(list[1].key) .. " " .. math.floor(list[n].key))
