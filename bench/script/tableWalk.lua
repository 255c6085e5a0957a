-- A table walk: a table keyed by "item" and the index, filled and then
-- summed over several passes.
function benchTableWalk()
   local t = {}
   for i = 0, 999 do
      t["item" .. i] = i * 3
   end
   local total = 0
   for pass = 0, 499 do
      local sum = 0
      for i = 0, 999 do
         sum = sum + t["item" .. i]
      end
      total = (total + sum) % 1000000
   end
   return total
end
benchResult = benchTableWalk()
