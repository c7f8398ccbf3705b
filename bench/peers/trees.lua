local function grow(depth)
  local n = {}
  if depth > 0 then
    n.left = grow(depth - 1)
    n.right = grow(depth - 1)
  end
  return n
end
local function walk(n, depth)
  if depth == 0 then return 1 end
  return 1 + walk(n.left, depth - 1) + walk(n.right, depth - 1)
end
local total = 0
for frame = 1, 200 do total = total + walk(grow(10), 10) end
print("result " .. total .. " 0")
