// A million method calls on an object held in a local variable, the body
// using % and a field.
function Counter::add(%this, %v)
{
   return (%v + %this.step) % 1000;
}
function benchLocalMethods()
{
   %counter = new ScriptObject()
   {
      class = Counter;
      step = 7;
   };
   %v = 0;
   %sum = 0;
   for (%i = 0; %i < 1000000; %i++)
   {
      %v = %counter.add(%v);
      %sum = (%sum + %v) % 1000000;
   }
   %counter.delete();
   return %sum;
}
$benchResult = benchLocalMethods();
