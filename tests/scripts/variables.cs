// Local and global variables, arrays and names.
$gCount = 0;

function bump()
{
   $gCount = $gCount + 1;
   %local = "inside";
   return %local;
}

function readTop()
{
   return "[" @ %top @ "]";
}

%top = "top-level local";
echo(%top);
echo(bump());
bump();
echo($gCount);
echo("[" @ %local @ "]");
echo(readTop());

$arr[0] = "zero";
$arr[1] = "one";
$arr[1, 2] = "grid";
echo($arr[0] SPC $arr[1] SPC $arr1_2 SPC $arr[1, 2]);

for (%i = 0; %i < 3; %i++)
   $sq[%i] = %i * %i;
echo($sq0 @ "," @ $sq1 @ "," @ $sq2);

%key = "b";
%map["a"] = 1;
%map[%key] = 2;
echo(%mapa + %mapb);

$ABC = "case";
echo($abc);
%x = 10;
%x = %x @ "0";
echo(%x);
echo($variablesNeverSet @ "|");
$a = $b = "chain";
echo($a SPC $b);
