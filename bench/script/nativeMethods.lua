-- A million calls of a method written in C on a value: the length of a
-- string through the string library's metatable.
function benchNativeMethods()
   local s = "x"
   local n = 0
   for i = 0, 999999 do
      n = n + s:len()
   end
   return n
end
benchResult = benchNativeMethods()
