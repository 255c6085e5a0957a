-- Texts made from numbers and names: an enemy's name from its index, a
-- position from two coordinates, and names compared (1M passes).
function benchConcat(n)
   local hits = 0
   local name, p
   for i = 0, n - 1 do
      name = "Enemy" .. i
      p = i .. " " .. (i * 0.5)
      if name == "Enemy77" then
         hits = hits + 1
      end
   end
   return name .. " " .. p .. " " .. hits
end
benchResult = benchConcat(1000000)
