// A million calls of a native method on an engine object: the dispatch finds
// the method in the object's namespace and checks the object's class before
// the method runs.
function benchNativeMethods()
{
   %set = new SimSet();
   %n = 0;
   for (%i = 0; %i < 1000000; %i++)
      %n = %n + %set.getCount() + 1;
   %set.delete();
   return %n;
}
$benchResult = benchNativeMethods();
