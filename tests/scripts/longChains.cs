// Long chains of one operator, their text built here and run with eval:
// left to right they need no deep value stack, whatever their length. Number
// literals deep in a chain are taken after the value left of them; the
// results, and the order in which calls inside a chain run (right operand
// first), are those of the short chains.
function chain(%first, %op, %term, %count)
{
   // The terms are joined by doubling, so the text is built in a few steps.
   %text = %first;
   %piece = " " @ %op SPC %term;
   for (; %count > 0; %count = (%count - %count % 2) / 2)
   {
      if (%count % 2)
         %text = %text @ %piece;
      %piece = %piece @ %piece;
   }
   return %text;
}
function show(%name, %text)
{
   echo(%name @ ": " @ eval("return " @ %text @ ";"));
}

show("sum", chain("0", "+", "1", 2000));
show("difference", chain("5000", "-", "1", 2000));
show("negative terms", chain("0", "-", "-2", 2000));
show("product", chain("2 * 3", "*", "1", 2000));
show("float sum", chain("0.25", "+", "0.5", 2000));
show("less than one", chain("0", "<", "1", 2001));
show("greater", chain("0", ">", "-1", 2000));
show("at most zero", chain("1", "<=", "0", 2001));
show("at least one", chain("1", ">=", "1", 2000));
show("equal zero", chain("5 == 5", "==", "0", 2001));
show("not one", chain("0", "!=", "1", 2001));
show("or", chain("0 | 1 | 2 | 4", "|", "0", 2000));
show("and", chain("255 & 7", "&", "255", 2000));
show("xor", chain("0 ^ 5", "^", "3", 2001));
show("quotient", chain("1", "/", "1", 500));
show("remainder", chain("100", "%", "7", 500));
show("shift", chain("1", "<<", "0", 500));
$v = 10;
show("variable", chain("$v", "+", "1", 2000));

function f(%x)
{
   echo("call " @ %x);
   return %x;
}
show("calls", chain("f(1)", "+", "1", 100) @ " + f(2)" @ chain("", "+", "1", 100));

eval("function longSum(%a) { return " @ chain("%a", "+", "1", 2000) @ "; }");
echo("longSum " @ longSum(5));
echo("longSum " @ longSum(6));
echo("longSum " @ longSum(7));
eval("function loopSum(%n) { %s = 0; for (%i = 0; %i < %n; %i++) %s = " @ chain("%s", "-", "-1", 40) @ "; return %s; }");
echo("loopSum " @ loopSum(10));
echo("loopSum " @ loopSum(20));
