// A scene window driven from script without a canvas: its default camera,
// the argument forms of the camera methods, moves and their undo list,
// render masks, mounting and the scene attachment.
new k2dSceneGraph(CorpusScene);
new k2dSceneWindow(CorpusWindow)
{
   Position = "0 0";
   Extent = "200 150";
};
echo(CorpusWindow.getCurrentCameraArea());
echo(CorpusWindow.getCurrentCameraPosition() SPC CorpusWindow.getCurrentCameraZoom());
echo("[" @ CorpusWindow.getSceneGraph() @ "]");
CorpusWindow.setSceneGraph(CorpusScene);
echo(CorpusWindow.getSceneGraph() == CorpusScene.getId());

CorpusWindow.setCurrentCameraArea("0 0 99 74");
echo(CorpusWindow.getCurrentCameraArea());
CorpusWindow.setCurrentCameraArea("100 100", "0 0");
echo(CorpusWindow.getCurrentCameraArea());
CorpusWindow.setCurrentCameraArea(1, 2, 3);
CorpusWindow.setCurrentCameraPosition("10 20");
echo(CorpusWindow.getCurrentCameraArea());
CorpusWindow.setCurrentCameraPosition(0, 0, 200, 150);
echo(CorpusWindow.getWorldPoint(100, 75) SPC CorpusWindow.getWindowPoint("-50 0"));
echo("[" @ CorpusWindow.getWorldPoint("1 2", 3) @ "]");
echo(CorpusWindow.getIsWindowPoint(99, 74) SPC CorpusWindow.getIsWindowPoint(100, 0));

// Moves: a zero time jumps, and each move's start is kept for undo.
CorpusWindow.setCameraInterpolationMode(linear);
CorpusWindow.setTargetCameraPosition(50, 50);
CorpusWindow.startCameraMove(0);
echo(CorpusWindow.getCurrentCameraPosition() SPC CorpusWindow.getIsCameraMoving());
CorpusWindow.setTargetCameraZoom(2);
CorpusWindow.startCameraMove(0);
echo(CorpusWindow.getCurrentCameraZoom());
CorpusWindow.undoCameraMove(0);
CorpusWindow.undoCameraMove(0);
CorpusWindow.undoCameraMove(0);
echo(CorpusWindow.getCurrentCameraPosition() SPC CorpusWindow.getCurrentCameraZoom());
CorpusWindow.setTargetCameraPosition(10, 10);
CorpusWindow.startCameraMove(5);
echo(CorpusWindow.getIsCameraMoving());
CorpusWindow.completeCameraMove();
echo(CorpusWindow.getCurrentCameraPosition() SPC CorpusWindow.getIsCameraMoving());

// Render masks and filters.
CorpusWindow.setRenderLayers("0 1 40");
echo(CorpusWindow.getRenderLayerMask());
CorpusWindow.setRenderGroups(3, 4);
echo(CorpusWindow.getRenderGroupMask());
CorpusWindow.setRenderMasks(5);
echo(CorpusWindow.getRenderLayerMask() SPC CorpusWindow.getRenderGroupMask());
CorpusWindow.setRenderMasks(-1, -1);
echo(CorpusWindow.getRenderLayerMask() SPC CorpusWindow.getRenderGroupMask());
CorpusWindow.setObjectMouseEventLayerFilter("");
echo(CorpusWindow.getUseWindowMouseEvents() SPC CorpusWindow.getUseObjectMouseEvents() SPC CorpusWindow.getLockMouse());
echo($EventModifier::SHIFT SPC $EventModifier::CTRL SPC $EventModifier::ALT);

// Mounting refuses the area setters and an unknown object.
new k2dSceneObject(CorpusTarget);
CorpusTarget.scenegraph = CorpusScene;
CorpusTarget.Position = "30 40";
CorpusWindow.mount(CorpusTarget);
echo(CorpusWindow.getIsCameraMounted() SPC CorpusWindow.getCurrentCameraPosition());
CorpusWindow.setCurrentCameraPosition(0, 0);
CorpusWindow.undoCameraMove();
CorpusWindow.setCurrentCameraZoom(3);
echo(CorpusWindow.getCurrentCameraZoom());
CorpusWindow.mount(CorpusNobody);
CorpusTarget.delete();
echo(CorpusWindow.getIsCameraMounted() SPC CorpusWindow.getCurrentCameraPosition());

CorpusScene.delete();
echo("[" @ CorpusWindow.getSceneGraph() @ "]");
CorpusWindow.setSceneGraph(CorpusNoScene);
