// Objects created with fields and children, methods through class
// namespaces, datablocks.
function Knight::onAdd(%this)
{
   echo("added " @ %this.name);
}

function Knight::describe(%this)
{
   return %this.name @ " the " @ %this.rank;
}

new ScriptObject(CorpusHero)
{
   class = Knight;
   name = "Arthur";
   rank = "brave";
   level = 3;
   tags[0] = "first";
   tags[1, 2] = "grid";
};
echo(CorpusHero.describe());
echo(CorpusHero.level SPC CorpusHero.tags[0] SPC CorpusHero.tags[1, 2] SPC CorpusHero.tags1_2);
CorpusHero.level++;
CorpusHero.level += 10;
echo(CorpusHero.level);
%h = "CorpusHero";
%h.rank = "bold";
echo(%h.describe());
echo(isObject(CorpusHero) SPC isObject(CorpusNoSuchThing));
echo(CorpusHero.getName());

new SimGroup(Band)
{
   new ScriptObject(Singer)
   {
      part = "lead";
   };
   new ScriptObject(Drummer)
   {
      part = "drums";
   };
};
echo(Band.getCount() SPC Singer.part SPC Drummer.part);
echo(Singer.getGroup() == Band.getId());

%plain = new ScriptObject()
{
   value = 7;
};
echo(%plain.value * 6);

datablock SimDataBlock(CorpusSpeedy)
{
   speed = 5;
};
echo(CorpusSpeedy.speed);
datablock SimDataBlock(CorpusSpeedy)
{
   speed = 9;
};
echo(CorpusSpeedy.speed);
datablock ScriptObject(CorpusSpeedy)
{
   speed = 1;
};
echo(CorpusSpeedy.speed);

new CorpusNoSuchClass(CorpusNothing);
echo(isObject(CorpusNothing));
