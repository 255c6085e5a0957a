// Controls built from script: the sizing rules as the parent is resized,
// positions and centres, the parent link, the minimum extent and the onAdd
// callback through a script class.
new GuiControlProfile(GuiDefaultProfile) { modal = true; };

function Panel::onAdd(%this)
{
   echo("added " @ %this.getName());
}

new GuiControl(Outer)
{
   class = Panel;
   Position = "0 0";
   Extent = "100 100";
   new GuiControl(RelChild)
   {
      HorizSizing = "relative";
      VertSizing = "center";
      Position = "10 20";
      Extent = "30 13";
   };
   new GuiControl(WideChild)
   {
      HorizSizing = "width";
      VertSizing = "top";
      Position = "5 50";
      Extent = "90 10";
   };
};

Outer.resize(0, 0, 155, 10);
echo(RelChild.getPosition() @ " / " @ RelChild.getExtent());
echo(WideChild.getPosition() @ " / " @ WideChild.getExtent());
echo(RelChild.getParent() == Outer.getId());
echo(Outer.getCenter());
Outer.setCenter(100, 100);
echo(Outer.getPosition());
echo(RelChild.getGlobalPosition());
echo(Outer.pointInControl(23, 95) SPC Outer.pointInControl(178, 95));
echo(Outer.isAwake() SPC Outer.isVisible() SPC Outer.isActive());
RelChild.setExtent(3, 1);
echo(RelChild.getExtent() SPC RelChild.getMinExtent());
echo(Outer.HorizSizing SPC RelChild.HorizSizing SPC WideChild.VertSizing);
