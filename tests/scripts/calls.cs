// Calls that cannot be made: the messages name the file and the line.
function callsCaller()
{
   %r = callsMissingFunction(1, 2);
   echo("[" @ %r @ "]");
   %v = echo("void");
   echo(strlen());
}

callsCaller();
callsMissingAtTop();
echo("[" @ CallsNs::absent() @ "]");
%obj = "NoSuchObject";
%obj.callsDoIt();
echo("end");
