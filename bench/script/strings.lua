-- String building: 200 texts of 1000 pieces each, joined one piece at a time.
function benchStrings()
   local s
   for j = 0, 199 do
      s = ""
      for i = 0, 999 do
         s = s .. i .. ","
      end
   end
   return #s
end
benchResult = benchStrings()
