// String operators and escapes.
%a = "left";
%b = "right";
echo(%a @ %b);
echo(%a SPC %b);
echo(%a TAB %b);
echo(%a NL %b);
echo("x" @ 1 + 2 @ "y");
echo(1 + 2 @ 3);
echo("a" @ "b" SPC "c" TAB "d");
echo("abc" $= "ABC");
echo("abc" !$= "abd");
echo("a" @ "bc" $= "ab" @ "c");
echo(strlen("tab\there"));
echo("quote: \"q\" backslash: \\ hex: \x41 single: \'");
echo('tag' $= 'tag');
%s = "";
for (%i = 0; %i < 5; %i++)
   %s = %s @ %i;
echo(%s);
echo(getWordCount("one two three") SPC getSubStr("abcdef", 2, 3));
