// A table walk: an object's indexed field filled and then summed over
// several passes.
function benchTableWalk()
{
   %table = new ScriptObject();
   for (%i = 0; %i < 1000; %i++)
      %table.item[%i] = %i * 3;
   %total = 0;
   for (%pass = 0; %pass < 500; %pass++)
   {
      %sum = 0;
      for (%i = 0; %i < 1000; %i++)
         %sum += %table.item[%i];
      %total = (%total + %sum) % 1000000;
   }
   %table.delete();
   return %total;
}
$benchResult = benchTableWalk();
