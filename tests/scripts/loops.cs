// Loops: for, while and do with break and continue.
for (%i = 0; %i < 5; %i++)
{
   if (%i == 1)
      continue;
   if (%i == 4)
      break;
   echo("for " @ %i);
}

%n = 3;
while (%n > 0)
{
   echo("while " @ %n);
   %n--;
}

%k = 0;
do
{
   echo("do " @ %k);
   %k += 2;
} while (%k < 5)

for (%a = 0; %a < 2; %a++)
   for (%b = 0; %b < 2; %b++)
      echo(%a @ %b);

%count = 0;
for (;;)
{
   %count++;
   if (%count >= 3)
      break;
}
echo("count " @ %count);

while (0)
   echo("never");

function sumTo(%limit)
{
   %sum = 0;
   for (%i = 1; %i <= %limit; %i++)
   {
      if (%i % 2)
         continue;
      %sum += %i;
   }
   return %sum;
}
echo(sumTo(10));
