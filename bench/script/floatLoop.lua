-- Ten million passes of floating-point work.
function benchFloatLoop()
   local x = 0.5
   for i = 0, 9999999 do
      x = x * 0.999 + 0.25
   end
   return x
end
benchResult = benchFloatLoop()
