// A game object's update: a method reading and writing four numeric fields
// of %this, called a million times.
function Mover::update(%this, %dt)
{
   %this.x = %this.x + %this.vx * %dt;
   %this.y = %this.y + %this.vy * %dt;
   if (%this.x < 0 || %this.x > 1000)
      %this.vx = -%this.vx;
   if (%this.y < 0 || %this.y > 1000)
      %this.vy = -%this.vy;
}
function benchGameUpdate()
{
   %mover = new ScriptObject()
   {
      class = Mover;
      x = 0;
      y = 0;
      vx = 3;
      vy = 2;
   };
   for (%i = 0; %i < 1000000; %i++)
      %mover.update(0.25);
   %result = %mover.x + %mover.y;
   %mover.delete();
   return %result;
}
$benchResult = benchGameUpdate();
