-- Ten million passes of integer work: bitwise and modulo operators.
function benchIntLoop()
   local acc = 0
   for i = 0, 9999999 do
      acc = (acc ~ (i & 1023)) % 65521
   end
   return acc
end
benchResult = benchIntLoop()
