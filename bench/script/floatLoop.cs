// Ten million passes of floating-point work.
function benchFloatLoop()
{
   %x = 0.5;
   for (%i = 0; %i < 10000000; %i++)
      %x = %x * 0.999 + 0.25;
   return %x;
}
$benchResult = benchFloatLoop();
