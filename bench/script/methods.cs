// A million method calls on a scripted object.
function BenchCounter::step(%this, %v)
{
   return %v + 1;
}
new ScriptObject(BenchObject)
{
   class = BenchCounter;
};
function benchMethods()
{
   %v = 0;
   for (%i = 0; %i < 1000000; %i++)
      %v = BenchObject.step(%v);
   return %v;
}
$benchResult = benchMethods();
BenchObject.delete();
