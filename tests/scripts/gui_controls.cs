// Controls built from script: the sizing rules as the parent is resized,
// positions and centres, the parent link, the minimum extent and the onAdd
// callback through a script class.
new GuiControlProfile(GuiDefaultProfile) { modal = true; };

function Panel::onAdd(%this)
{
   echo("added " @ %this.getName());
}

new GuiControl(OuterPanel)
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

OuterPanel.resize(0, 0, 155, 10);
echo(RelChild.getPosition() @ " / " @ RelChild.getExtent());
echo(WideChild.getPosition() @ " / " @ WideChild.getExtent());
echo(RelChild.getParent() == OuterPanel.getId());
echo(OuterPanel.getCenter());
OuterPanel.setCenter(100, 100);
echo(OuterPanel.getPosition());
echo(RelChild.getGlobalPosition());
echo(OuterPanel.pointInControl(23, 95) SPC OuterPanel.pointInControl(178, 95));
echo(OuterPanel.isAwake() SPC OuterPanel.isVisible() SPC OuterPanel.isActive());
RelChild.setExtent(3, 1);
echo(RelChild.getExtent() SPC RelChild.getMinExtent());
echo(OuterPanel.HorizSizing SPC RelChild.HorizSizing SPC WideChild.VertSizing);
