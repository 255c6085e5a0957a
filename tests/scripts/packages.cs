// A package overrides a function while it is active and reaches the
// original through Parent::.
function speak()
{
   return "base";
}

package Loud
{
   function speak()
   {
      return "LOUD " @ Parent::speak();
   }
};

echo(speak());
activatePackage(Loud);
echo(speak());
echo(isPackage(Loud) SPC isPackage(Quiet));
deactivatePackage(Loud);
echo(speak());
