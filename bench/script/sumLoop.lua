-- Ten million passes of a counted loop bounded by a variable: an integer
-- sum kept modulo a prime and a floating-point sum.
function benchSumLoop(n)
   local isum = 0
   local fsum = 0.0
   for i = 0, n - 1 do
      isum = (isum + i) % 1000003
      fsum = fsum + 0.25
   end
   return isum .. ":" .. string.format("%g", fsum)
end
benchResult = benchSumLoop(10000000)
