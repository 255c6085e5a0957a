// Recursive Fibonacci: script function calls, comparisons and arithmetic.
function benchFib(%n)
{
   if (%n < 2)
      return %n;
   return benchFib(%n - 1) + benchFib(%n - 2);
}
$benchResult = benchFib(27);
