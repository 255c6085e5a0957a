// Tagged strings: a literal in single quotes is tagged the first time it
// runs and is afterwards byte 1 followed by its id.
%first = 'alpha';
for (%i = 0; %i < 3; %i++)
   %again = 'alpha';
%second = 'beta';
echo(getTag(%first) SPC getTag(%again) SPC getTag(%second));
echo(%first $= %again);
echo(%first $= %second);
echo(strlen(%first));
echo("[" @ detag(%first) @ "]");
echo("alpha" $= %first);
