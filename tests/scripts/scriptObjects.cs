// Script classes through class and superClass, script callbacks, deletion
// order, datablock ids and scheduled calls.
function CorpusAnimal::speak(%this)
{
   return "...";
}

function CorpusDog::speak(%this)
{
   return "woof " @ Parent::speak(%this);
}

function CorpusDog::onAdd(%this)
{
   echo("onAdd " @ %this.getName());
}

new ScriptObject(CorpusRex)
{
   class = CorpusDog;
   superClass = CorpusAnimal;
};
echo(CorpusRex.speak());
echo(CorpusRex.getClassName() SPC CorpusRex.class SPC CorpusRex.superClass);
echo(CorpusRex.isMethod(speak) SPC CorpusRex.isMethod(fly));

function CorpusNoisy::onRemove(%this)
{
   echo("removing " @ %this.tag);
}

new SimGroup(CorpusCrowd)
{
   new ScriptObject()
   {
      class = CorpusNoisy;
      tag = "a";
   };
   new ScriptObject()
   {
      class = CorpusNoisy;
      tag = "b";
   };
   new ScriptObject()
   {
      class = CorpusNoisy;
      tag = "c";
   };
};
CorpusCrowd.pushToBack(CorpusCrowd.getObject(0));
CorpusCrowd.delete();
echo(isObject(CorpusCrowd));

datablock SimDataBlock(CorpusFirstBlock)
{
   a = 1;
};
datablock SimDataBlock(CorpusSecondBlock)
{
   a = 2;
};
echo(CorpusFirstBlock.getId() SPC CorpusSecondBlock.getId() SPC DataBlockGroup.getCount());
deleteDataBlocks();
datablock SimDataBlock(CorpusThirdBlock)
{
   a = 3;
};
echo(CorpusThirdBlock.getId() SPC isObject(CorpusFirstBlock) SPC DataBlockGroup.getCount());

%e = schedule(100, 0, echo, "never");
echo(%e SPC isEventPending(%e) SPC getEventTimeLeft(%e) SPC getScheduleDuration(%e) SPC getTimeSinceStart(%e));
cancel(%e);
echo(isEventPending(%e) SPC getEventTimeLeft(%e));
echo(schedule(10, CorpusNoSuchObject, echo, "x"));
%m = CorpusRex.schedule(10, speak);
CorpusRex.delete();
echo(isEventPending(%m) SPC getSimTime());
