local function class(area)
  local c = {area = area}
  c.__index = c
  return c
end
local Circle = class(function(self, a, b) return (self.size * a + b) % 17 end)
local Square = class(function(self, a, b) return self.size * self.size + a - b end)
local Triangle = class(function(self, a, b) return self.size * a // 2 + b end)
local kinds = {Circle, Square, Triangle}
local shapes = {}
for k = 1, 300 do shapes[k] = setmetatable({size = k % 10 + 1}, kinds[k % 3 + 1]) end
local total = 0
for round = 1, 10000 do
  local a = round % 8
  for i = 1, #shapes do total = total + shapes[i]:area(a, 3) end
end
print("result " .. total)
