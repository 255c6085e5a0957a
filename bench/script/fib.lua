-- Recursive Fibonacci: function calls, comparisons and arithmetic.
function benchFib(n)
   if n < 2 then
      return n
   end
   return benchFib(n - 1) + benchFib(n - 2)
end
benchResult = benchFib(27)
