// switch compares numbers, switch$ compares text ignoring case; "or" joins
// case values; there is no fall-through; break inside a switch leaves the
// enclosing loop.
function classify(%n)
{
   switch (%n)
   {
      case 1 or 2:
         return "small";
      case 3:
         return "three";
      default:
         return "other";
   }
}

function named(%s)
{
   switch$ (%s)
   {
      case "apple" or "pear" or "plum":
         return "fruit";
      case "carrot":
         return "vegetable";
   }
   return "unknown";
}

echo(classify(1) SPC classify(2) SPC classify(3) SPC classify(9));
echo(named("APPLE") SPC named("plum") SPC named("carrot") SPC named("rock"));

for (%i = 0; %i < 4; %i++)
{
   switch (%i)
   {
      case 2:
         break;
      default:
         echo("loop " @ %i);
   }
}
echo("after");

switch$ ("b")
{
   case "a":
      echo("a");
   case "b":
      echo("b");
   case "c":
      echo("c");
}
