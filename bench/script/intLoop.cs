// Ten million passes of integer work: bitwise and modulo operators.
function benchIntLoop()
{
   %acc = 0;
   for (%i = 0; %i < 10000000; %i++)
      %acc = (%acc ^ (%i & 1023)) % 65521;
   return %acc;
}
$benchResult = benchIntLoop();
