// String building: 200 texts of 1000 pieces each, joined one piece at a time.
function benchStrings()
{
   for (%j = 0; %j < 200; %j++)
   {
      %s = "";
      for (%i = 0; %i < 1000; %i++)
         %s = %s @ %i @ ",";
   }
   return strlen(%s);
}
$benchResult = benchStrings();
