// The object tree after start-up: ids, names, paths, groups and sets.
echo(nameToID(RootGroup) SPC nameToID(ActiveActionMapSet) SPC nameToID(DataBlockGroup));
echo(RootGroup.getCount());
%first = RootGroup.getObject(0);
%last = RootGroup.getObject(14);
echo(%first.getName() SPC %last.getName() SPC %last.getClassName());

new SimGroup(CorpusOuter)
{
   new SimGroup(CorpusMiddle)
   {
      new ScriptObject(CorpusLeaf)
      {
         value = 5;
      };
   };
};
echo(CorpusOuter.getId() SPC CorpusMiddle.getId() SPC CorpusLeaf.getId());
echo(nameToID("/CorpusOuter/CorpusMiddle/CorpusLeaf") SPC nameToID("CorpusOuter/CorpusMiddle/CorpusLeaf") SPC nameToID("1042/CorpusMiddle/CorpusLeaf"));
echo(nameToID("CorpusOuter/Nobody") SPC isObject("0") SPC isObject(""));
echo(CorpusLeaf.getGroup() == CorpusMiddle.getId());
echo(CorpusLeaf.isChildOfGroup(CorpusOuter.getId()) SPC CorpusLeaf.isChildOfGroup(CorpusOuter));
echo(CorpusMiddle.isMemberOfClass(simset) SPC CorpusLeaf.isMemberOfClass(SimSet));
CorpusLeaf.setName(CorpusRenamed);
echo(isObject(CorpusLeaf) SPC nameToID("CorpusOuter/CorpusMiddle/CorpusRenamed") SPC CorpusRenamed.value);

new SimSet(CorpusPicks);
CorpusPicks.add(CorpusRenamed, CorpusMiddle, CorpusNoSuchObject);
echo(CorpusPicks.getCount() SPC CorpusPicks.getObject(0) SPC CorpusPicks.getObject(1));
echo(CorpusPicks.getObject(5));
CorpusPicks.listObjects();
CorpusPicks.bringToFront(CorpusMiddle);
echo(CorpusPicks.getObject(0));
CorpusRenamed.delete();
echo(CorpusPicks.getCount() SPC CorpusPicks.isMember(CorpusMiddle) SPC CorpusMiddle.getCount());
CorpusPicks.remove(CorpusOuter);
CorpusPicks.dumpClassHierarchy();

%plain = new SimObject();
%plain.setFieldValue(color, "brown");
%plain.size[2] = "big";
echo(%plain.getFieldValue(color) SPC %plain.size2 SPC %plain.getDynamicFieldCount());
%plain.setFieldValue(color, "");
echo(%plain.getDynamicFieldCount());
