local n = 200000
local parts = {}
for i = 1, n do parts[#parts + 1] = i .. " " end
local text = table.concat(parts)
local sevens, words, digits = 0, 0, 0
for k = 1, #text do
  local c = text:byte(k)
  if c == 55 then sevens = sevens + 1 end
  if c == 32 then
    words = words + 1
  elseif c >= 48 and c <= 57 then
    digits = (digits * 10 + c - 48) % 1000003
  end
end
print("result " .. #text .. " " .. sevens .. " " .. words .. " " .. digits)
