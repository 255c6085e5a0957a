// Functions: definitions, results, missing and extra arguments, namespaces,
// recursion and functions without a body.
function add(%a, %b)
{
   return %a + %b;
}

function greet(%name)
{
   echo("hello " @ %name);
}

function twoParams(%first, %second)
{
   echo("[" @ %first @ "][" @ %second @ "]");
}

function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}

function fact(%n)
{
   if (%n <= 1)
      return 1;
   return %n * fact(%n - 1);
}

function Math::square(%x)
{
   return %x * %x;
}

function empty() {}

function countDown(%n)
{
   if (%n <= 0)
      return "done";
   echo("count " @ %n);
   return countDown(%n - 1);
}

echo(add(2, 3));
echo(add(1.5, 2.25));
greet("world");
twoParams("only");
twoParams("a", "b", "c");
echo(fib(15));
echo(fact(9));
echo(fact(10));
echo(fact(12));
echo(Math::square(7));
echo("[" @ empty() @ "]");
echo(add("3", "4abc"));
echo(countDown(3));
