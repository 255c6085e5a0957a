// Texts made from numbers and names: an enemy's name from its index, a
// position from two coordinates, and names compared (1M passes).
function benchConcat(%n)
{
   %hits = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %name = "Enemy" @ %i;
      %p = %i SPC %i * 0.5;
      if (%name $= "Enemy77")
         %hits++;
   }
   return %name SPC %p SPC %hits;
}
$benchResult = benchConcat(1000000);
