local o = {}
local n = 100000
for i = 1, n do o["k_" .. i] = i % 1000 end
local s = 0
for i = 1, n do s = s + o["k_" .. i] end
print("result " .. s)
