// Ten million passes of a counted loop bounded by a variable: an integer
// sum kept modulo a prime and a floating-point sum.
function benchSumLoop(%n)
{
   %isum = 0;
   %fsum = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %isum = (%isum + %i) % 1000003;
      %fsum = %fsum + 0.25;
   }
   return %isum @ ":" @ %fsum;
}
$benchResult = benchSumLoop(10000000);
