local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({total = 0}, Counter) end
function Counter:bump(k) self.total = self.total + k end
local cs = {Counter.new(), Counter.new(), Counter.new(), Counter.new()}
for i = 1, 1000000 do cs[i % 4 + 1]:bump(i % 3) end
local s = 0
for _, c in ipairs(cs) do s = s + c.total end
print("result " .. s)
