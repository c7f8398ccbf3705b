local function times(n, v, av, transposed)
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do
      local a, b = i, j
      if transposed then a, b = j, i end
      s = s + v[j + 1] / ((a + b) * (a + b + 1) // 2 + a + 1)
    end
    av[i + 1] = s
  end
end
local function timesBoth(n, v, atav)
  local t = {}
  for i = 1, n do t[i] = 0.0 end
  times(n, v, t, false)
  times(n, t, atav, true)
end
local n = 300
local u, v = {}, {}
for i = 1, n do u[i] = 1.0; v[i] = 0.0 end
for round = 1, 10 do
  timesBoth(n, u, v)
  timesBoth(n, v, u)
end
local vbv, vv = 0.0, 0.0
for i = 1, n do
  vbv = vbv + u[i] * v[i]
  vv = vv + v[i] * v[i]
end
print("result " .. math.floor(math.sqrt(vbv / vv) * 10000.0))
