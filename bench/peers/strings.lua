local parts = {}
for i = 1, 200000 do parts[#parts + 1] = "item_" .. i end
print("result " .. #parts .. " " .. parts[#parts])
