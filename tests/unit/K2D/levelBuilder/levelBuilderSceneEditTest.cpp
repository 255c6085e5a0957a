// The level builder's scene window, scene edit and tool bases through real
// input on an offscreen canvas: editor events reaching a tool whose handlers
// are script methods, routing to the window's override, tool activation and
// its callbacks, acquisition, undo routing, keys, the frozen scene and the
// camera's shape, and scripts deleting objects and tools mid-edit.
#include "levelBuilderFixture.h"

IMPLEMENT_CONOBJECT(LbProbeTool);

using namespace lbtest;

TEST_F(LevelBuilderTest, MouseEventsReachAScriptToolWithWorldPointsDragRectanglesAndPicks)
{
   k2dSceneObject* a = box("LbPickA", 10, 10, 20, 20);
   k2dSceneObject* b = box("LbPickB", 30, 10, 40, 20);
   eval("$lbLog = \"\";"
        "function LbProbe::onToolEvent(%this, %code, %world, %rect, %canvas, %picked, %inRect)"
        "{ $lbLog = $lbLog @ %code @ \"|\" @ %world @ \"|\" @ %rect @ \"|\" @ %canvas @ \"|\" @ %picked @ \"|\" @ %inRect @ \";\";"
        "  return 1; }");
   ASSERT_TRUE(edit->addTool(tool, true));
   ASSERT_TRUE(edit->activateDefaultTool());

   // From right to left over both boxes: world (35, 15) to (15, 17).
   drag(35, 15, 15, 17, 2);
   const std::string A = a->getIdString(), B = b->getIdString();
   // The move onto the start point, the press (a rectangle without area
   // holds nothing), two drags and the release.
   const std::string expected = "4|35 15||0 0 0 0|" + B + "|;"
                                "1|35 15|35 15 0 0|80 50 0 0|" + B + "|;"
                                "3|25 16|25 15 10 1|80 50 -20 2||" + B + ";"
                                "3|15 17|15 15 20 2|80 50 -40 4|" + A + "|" + B + "," + A + ";"
                                "2|15 17|15 15 20 2|80 50 -40 4|" + A + "|" + B + "," + A + ";";
   EXPECT_EQ(Con::readVariable("$lbLog"), expected);

   ASSERT_EQ(tool->events.size(), 5u);
   const EditorEvent& last = tool->events.back();
   EXPECT_EQ(last.dragRect, RectI(80, 50, -40, 4));
   EXPECT_EQ(last.dragRectNormalised, RectI(40, 50, 40, 4));
   EXPECT_EQ(last.dragStartWorld, Point2F(35, 15));
   EXPECT_EQ(last.dragDeltaWorld, Point2F(-20, 2));
   EXPECT_EQ(last.mousePoint, Point2I(30, 34));
   EXPECT_EQ(last.lastMousePoint, Point2I(30, 34));   // the drag event before the release
   EXPECT_EQ(tool->events[2].lastWorldPoint, Point2F(35, 15));
   EXPECT_EQ(last.firstPickedObject.get(), a);
   EXPECT_EQ(last.firstObjectInDragRect.get(), b);
   // The scene edit keeps the last mouse point and camera.
   EXPECT_EQ(eval("return LbEdit.getMousePosition();"), "15.000000 17.000000");
   EXPECT_EQ(eval("return LbEdit.getCameraPosition();"), "50.000000 37.500000");
   EXPECT_EQ(eval("return LbEdit.getCameraZoom();"), "1");
   EXPECT_EQ(eval("return LbEdit.getLastWindow();"), window->getIdString());

   // After the release no drag is in progress: a move carries no rectangle,
   // and a drag without a press in the window sends nothing.
   tool->events.clear();
   moveTo(at(50, 50));
   ASSERT_EQ(tool->events.size(), 1u);
   EXPECT_FALSE(tool->events[0].dragging);
   window->onMouseDragged(ControlEvent());
   EXPECT_EQ(tool->events.size(), 1u);

   // Right and middle buttons carry drag rectangles too; codes 5, 7, 6 and 9.
   tool->events.clear();
   drag(10, 10, 20, 20, 1, KEY_BUTTON0 + 1);
   button(KEY_BUTTON0 + 2, SI_MAKE);
   button(KEY_BUTTON0 + 2, SI_BREAK);
   std::vector<S32> codes;
   for (const EditorEvent& e : tool->events)
      codes.push_back(e.code);
   EXPECT_EQ(codes, (std::vector<S32>{4, 5, 7, 6, 9}));
   EXPECT_EQ(tool->events[2].dragRectWorld, RectF(10, 10, 10, 10));
}

TEST_F(LevelBuilderTest, UnhandledEventsFallBackToTheSceneWindowsCallbacks)
{
   eval("$lbLog = \"\";"
        "function LbWindow::onMouseDown(%this, %mod, %pos, %clicks) { $lbLog = $lbLog @ \"window \" @ %pos @ \";\"; }"
        "function LbWindow::onMouseUp(%this, %mod, %pos, %clicks) { $lbLog = $lbLog @ \"up;\"; }"
        "function LbProbe::onToolEvent(%this, %code) { $lbLog = $lbLog @ \"tool \" @ %code @ \";\"; return %code == 2; }");
   // No tool: the window's own callback.
   moveTo(at(5, 5));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("window 5.000000 5.000000;up;"));

   // A tool that leaves the press unhandled but takes the release.
   edit->addTool(tool, false);
   ASSERT_TRUE(edit->setActiveTool(tool));
   Con::writeVariable("$lbLog", "");
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("tool 1;window 5.000000 5.000000;tool 2;"));

   // Without a scene edit the window is a plain scene window.
   window->setSceneEdit(nullptr);
   Con::writeVariable("$lbLog", "");
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("window 5.000000 5.000000;up;"));
}

TEST_F(LevelBuilderTest, ToolActivationRoutingAndCallbacks)
{
   contest::CapturedOutput out;
   eval("$lbLog = \"\"; function LbProbe::onToolEvent(%this) { return 1; }");
   classCallbacks("LbToolCallbacks", "function LevelBuilderSceneEdit::onToolActivate(%this, %t) { $lbLog = $lbLog @ \"on \" @ %t.getName() @ \";\"; }"
                  "function LevelBuilderSceneEdit::onToolDeactivate(%this, %t) { $lbLog = $lbLog @ \"off \" @ %t.getName() @ \";\"; }"
                  "function LevelBuilderSceneEdit::setHistoryUndoManager(%this, %m) { $lbLog = $lbLog @ \"history \" @ %m.getName() @ \";\"; }");
   LbProbeTool* other = new LbProbeTool();
   ASSERT_TRUE(other->addToSim("LbOtherTool"));
   Sim::rootGroup()->addObject(other);
   other->ownHistory = true;
   other->getUndoManager()->rename("LbOtherHistory");
   other->getUndoManager()->addToSim();

   // Registering: by script, once; the default tool.
   EXPECT_EQ(eval("return LbEdit.addTool(LbProbe, true);"), "1");
   EXPECT_EQ(eval("return LbEdit.addTool(LbProbe);"), "0");
   EXPECT_TRUE(out.saw("LevelBuilderSceneEdit::addTool - The tool LbProbe already exists in this tool manager."));
   EXPECT_EQ(eval("return LbEdit.addTool(LbNoSuchTool);"), "0");
   EXPECT_TRUE(out.saw("LevelBuilderSceneEdit::addTool - Unable to find tool LbNoSuchTool."));
   // An unregistered tool is not called.
   EXPECT_FALSE(edit->setActiveTool(other));
   EXPECT_EQ(other->activations, 0);
   EXPECT_EQ(eval("return LbEdit.setActiveTool(LbNoSuchTool);"), "0");
   EXPECT_TRUE(out.saw("LevelBuilderSceneEdit::setActiveTool - Unable to find tool LbNoSuchTool."));

   EXPECT_EQ(eval("return LbEdit.setActiveTool(LbProbe);"), "1");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("history LevelBuilderUndoManager;on LbProbe;"));
   EXPECT_EQ(eval("return LbEdit.getActiveTool();"), tool->getIdString());
   // The active tool again: refused, nothing raised.
   Con::writeVariable("$lbLog", "");
   EXPECT_EQ(eval("return LbEdit.setActiveTool(LbProbe);"), "0");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string(""));

   // The new tool is activated before the old one goes; a tool with its own
   // history names it.
   edit->addTool(other, false);
   EXPECT_EQ(eval("return LbEdit.setActiveTool(LbOtherTool);"), "1");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("off LbProbe;history LbOtherHistory;on LbOtherTool;"));
   EXPECT_FALSE(tool->isActive());
   EXPECT_TRUE(other->isActive());

   // A window override takes the window's events and overlay whatever the
   // active tool is; one that refuses activation leaves none.
   tool->events.clear();
   other->events.clear();
   EXPECT_EQ(eval("return LbWindow.setToolOverride(LbProbe);"), "1");
   moveTo(at(1, 1));
   frame();
   EXPECT_EQ(tool->events.size(), 1u);
   EXPECT_EQ(other->events.size(), 0u);
   EXPECT_EQ(tool->overlays, 1);
   EXPECT_EQ(other->overlays, 0);
   LbProbeTool* refusing = new LbProbeTool();
   ASSERT_TRUE(refusing->addToSim("LbRefusingTool"));
   Sim::rootGroup()->addObject(refusing);
   refusing->refuseActivation = true;
   EXPECT_EQ(eval("return LbWindow.setToolOverride(LbRefusingTool);"), "0");
   EXPECT_FALSE(tool->isActive());
   EXPECT_EQ(window->getToolOverride(), nullptr);
   moveTo(at(2, 2));
   EXPECT_EQ(other->events.size(), 1u);

   // Deleting the active tool clears it, without callbacks.
   Con::writeVariable("$lbLog", "");
   eval("LbOtherTool.delete();");
   EXPECT_EQ(edit->getActiveTool(), nullptr);
   EXPECT_EQ(eval("return LbEdit.getActiveTool();"), "0");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string(""));
   EXPECT_FALSE(edit->getTools().isMember(other));
   moveTo(at(3, 3));   // no tool, no crash
   EXPECT_EQ(eval("return LbEdit.removeTool(LbProbe);"), "1");
   EXPECT_EQ(eval("return LbEdit.removeTool(LbProbe);"), "0");
   EXPECT_TRUE(out.saw("LevelBuilderSceneEdit::removeTool - The tool LbProbe does not exist in this tool manager."));
   // The default tool outlives its removal.
   EXPECT_EQ(edit->getDefaultTool(), tool);
}

TEST_F(LevelBuilderTest, AcquisitionNamesObjectsSetsAndGroups)
{
   eval("$lbLog = \"\";");
   classCallbacks("LbAcquireCallbacks", "function LevelBuilderSceneEdit::onAcquireObject(%this, %o) { $lbLog = $lbLog @ \"one \" @ %o.getName() @ \";\"; }"
                  "function LevelBuilderSceneEdit::onAcquireObjectSet(%this, %s) { $lbLog = $lbLog @ \"set \" @ %s.getClassName() @ \" \" @ %s.getCount() @ \";\"; }"
                  "function LevelBuilderSceneEdit::onRelinquishObject(%this, %o) { $lbLog = $lbLog @ \"off \" @ %o.getName() @ \";\"; }");
   k2dSceneObject* a = box("LbAcqA", 0, 0, 5, 5);
   k2dSceneObject* b = box("LbAcqB", 10, 0, 15, 5);
   k2dSceneObject* c = box("LbAcqC", 20, 0, 25, 5);
   k2dSceneObjectGroup* pair = new k2dSceneObjectGroup();
   ASSERT_TRUE(pair->addToSim("LbAcqPair"));
   graph->addObject(pair);
   pair->addObject(a);
   pair->addObject(b);

   // Without an active tool nothing is acquired.
   eval("LbEdit.acquireObject(" + std::string(a->getIdString()) + ");");
   EXPECT_EQ(eval("return LbEdit.getAcquiredObjectCount();"), "0");

   edit->addTool(tool, true);
   edit->activateDefaultTool();
   Con::writeVariable("$lbLog", "");
   eval("LbEdit.acquireObject(" + std::string(a->getIdString()) + ");");
   eval("LbEdit.acquireObject(" + std::string(b->getIdString()) + ");");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("one LbAcqA;set k2dSceneObjectGroup 2;"));
   EXPECT_EQ(eval("return LbEdit.getAcquiredGroup();"), pair->getIdString());
   eval("LbEdit.acquireObject(" + std::string(c->getIdString()) + ");");
   EXPECT_EQ(eval("return LbEdit.getAcquiredGroup();"), "0");
   EXPECT_EQ(eval("return LbEdit.isAcquired(LbAcqC);"), "1");
   EXPECT_EQ(eval("return LbEdit.getAcquiredObjects().getCount();"), "3");

   // Releasing all goes in acquisition order, every tool told.
   Con::writeVariable("$lbLog", "");
   eval("LbEdit.clearAcquisition();");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("off LbAcqA;off LbAcqB;off LbAcqC;"));
   EXPECT_EQ(tool->relinquished, (std::vector<SimId>{a->getId(), b->getId(), c->getId()}));

   // A group acquired whole; a tool that refuses leaves the set unchanged.
   Con::writeVariable("$lbLog", "");
   eval("LbEdit.acquireObject(LbAcqPair.getId());");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("set k2dSceneObjectGroup 2;"));
   eval("LbEdit.clearAcquisition();");
   tool->refuseAcquire = true;
   Con::writeVariable("$lbLog", "");
   eval("LbEdit.acquireObject(" + std::string(c->getIdString()) + ");");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string(""));
   EXPECT_EQ(eval("return LbEdit.getAcquiredObjectCount();"), "0");
   tool->refuseAcquire = false;

   // A one-member group names its object.
   k2dSceneObjectGroup* single = new k2dSceneObjectGroup();
   ASSERT_TRUE(single->addToSim("LbAcqSingle"));
   graph->addObject(single);
   single->addObject(c);
   Con::writeVariable("$lbLog", "");
   eval("LbEdit.acquireObject(" + std::string(c->getIdString()) + ");");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("one LbAcqC;"));

   // A script deleting an acquired object: it leaves the set silently.
   Con::writeVariable("$lbLog", "");
   eval("LbAcqC.delete();");
   EXPECT_EQ(eval("return LbEdit.getAcquiredObjectCount();"), "0");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string(""));

   contest::CapturedOutput out;
   eval("LbEdit.clearAcquisition(LbEdit);");
   EXPECT_TRUE(out.saw("LevelBuilderSceneEdit::clearAcquisition - Invalid object specified."));
}

TEST_F(LevelBuilderTest, UndoGoesToTheToolsOwnHistoryFirst)
{
   eval("function LbUndoStep::undo(%this) { $lbUndone = $lbUndone @ %this.actionName @ \";\"; }"
        "$lbUndone = \"\";");
   edit->addTool(tool, true);
   edit->activateDefaultTool();
   UndoManager* history = edit->getUndoManager();
   ASSERT_EQ(eval("return LevelBuilderUndoManager.getId();"), history->getIdString());
   eval("$lbA = new UndoScriptAction() { actionName = \"LbEditStep\"; class = LbUndoStep; };"
        "$lbA.addToManager(LevelBuilderUndoManager);");
   tool->ownHistory = true;
   // The tool's own history is registered by tools that keep one.
   tool->getUndoManager()->addToSim();
   eval("$lbB = new UndoScriptAction() { actionName = \"LbToolStep\"; class = LbUndoStep; };"
        "$lbB.addToManager(" + std::string(tool->getUndoManager()->getIdString()) + ");");
   eval("LbEdit.undo();");
   EXPECT_EQ(Con::readVariable("$lbUndone"), std::string("LbToolStep;"));
   EXPECT_EQ(history->getUndoCount(), 1u);
   tool->ownHistory = false;
   eval("LbEdit.undo();");
   EXPECT_EQ(Con::readVariable("$lbUndone"), std::string("LbToolStep;LbEditStep;"));
   EXPECT_EQ(history->getRedoCount(), 1u);

   // A script that deletes the history: the scene edit makes a new one.
   eval("LevelBuilderUndoManager.delete();");
   UndoManager* fresh = edit->getUndoManager();
   ASSERT_NE(fresh, nullptr);
   EXPECT_EQ(fresh->getUndoCount() + fresh->getRedoCount(), 0u);
   eval("LbEdit.undo(); LbEdit.redo();");
}

TEST_F(LevelBuilderTest, KeysAndEscape)
{
   eval("$lbLog = \"\";"
        "function LbWindow::onEscapeTool(%this) { $lbLog = $lbLog @ \"escape;\"; }");
   ControlEvent key;
   key.keyCode = KEY_ESCAPE;
   key.mousePoint = Point2I(30, 40);
   // No tool: the scene edit counts the key as handled; release of Escape
   // raises onEscapeTool, also with an override taking the keys.
   EXPECT_TRUE(edit->onKeyDown(window, key));
   window->onKeyRelease(key);
   edit->addTool(tool, false);
   window->setToolOverride(tool);
   window->onKeyRelease(key);
   key.keyCode = KEY_DELETE;
   window->onKeyRelease(key);
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("escape;escape;"));
   EXPECT_FALSE(window->onKeyAutoRepeat(key));
   // A tool without key handling counts keys as handled.
   EXPECT_TRUE(tool->onKeyDown(window, key));
   eval("LbWindow.clearToolOverride();");
   EXPECT_EQ(window->getToolOverride(), nullptr);
   EXPECT_FALSE(tool->isActive());
}

TEST_F(LevelBuilderTest, EditorWindowsFreezeTheirSceneAndKeepTheCameraShape)
{
   EXPECT_EQ(graph->getSuspensionCount(), 1);
   LevelBuilderSceneWindow* second = new LevelBuilderSceneWindow();
   second->mExtent.set(400, 300);
   ASSERT_TRUE(second->addToSim("LbSecondWindow"));
   content->addObject(second);
   second->setSceneGraph(graph);
   EXPECT_EQ(graph->getSuspensionCount(), 2);
   eval("$lbUpdates = 0; function LbScene::onUpdateScene(%this) { $lbUpdates++; }");
   graph->processFrame(0.1f);
   EXPECT_EQ(Con::readIntVariable("$lbUpdates"), 0);
   window->resetSceneGraph();
   EXPECT_EQ(graph->getSuspensionCount(), 1);
   second->dispose();
   EXPECT_EQ(graph->getSuspensionCount(), 0);
   graph->processFrame(0.1f);
   EXPECT_EQ(Con::readIntVariable("$lbUpdates"), 1);

   // A 400 x 300 window showing a 100 x 75 camera made 800 x 300: 200 x 75.
   window->setSceneGraph(graph);
   window->resize(window->getPosition(), Point2I(400, 300));
   window->setCurrentCameraPosition(Point2F(0, 0), Point2F(100, 75));
   window->resize(window->getPosition(), Point2I(800, 300));
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(-100, -37.5f, 200, 75));
   // A requested camera is widened or heightened to the window's shape.
   window->setCurrentCameraArea(RectF(0, 0, 100, 100));
   EXPECT_NEAR(window->getCurrentCamera().areaX, -83.3333f, 1e-3);
   EXPECT_NEAR(window->getCurrentCamera().areaWidth, 266.6667f, 1e-3);
   EXPECT_EQ(window->getCurrentCamera().areaHeight, 100.0f);
   window->setTargetCameraPosition(Point2F(0, 0), Point2F(800, 100));
   EXPECT_EQ(window->getTargetCamera().areaHeight, 300.0f);
   // An object's window rectangle.
   window->resize(window->getPosition(), Point2I(200, 150));
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   k2dSceneObject* o = box("LbRectBox", 10, 20, 30, 25);
   EXPECT_EQ(window->getObjectWindowRect(o), RectI(20, 40, 40, 10));
}

TEST_F(LevelBuilderTest, ScriptsDeletingObjectsToolsAndTheEditMidEvent)
{
   k2dSceneObject* a = box("LbDoomedA", 10, 10, 20, 20);
   (void)a;
   edit->addTool(tool, true);
   edit->activateDefaultTool();
   // The tool's script deletes the picked object on the press, the tool on
   // the drag, and then the scene edit goes with the window's last event.
   eval("function LbProbe::onToolEvent(%this, %code, %world, %rect, %canvas, %picked)"
        "{ if (%code == 1 && %picked !$= \"\") %picked.delete();"
        "  if (%code == 3) { %this.delete(); } return 1; }");
   drag(15, 15, 30, 30);
   EXPECT_FALSE(Sim::findObject("LbDoomedA"));
   EXPECT_FALSE(Sim::findObject("LbProbe"));
   EXPECT_EQ(edit->getActiveTool(), nullptr);
   // The window's last event keeps a cleared reference to the deleted object.
   EXPECT_EQ(window->getLastEvent().firstPickedObject.get(), nullptr);
   // In a package: a window callback left declared would delete the scene
   // edit of every later test whose tool leaves a press unhandled.
   classCallbacks("LbDeleteEditOnPress", "function LbWindow::onMouseDown(%this) { LbEdit.delete(); }");
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_FALSE(Sim::findObject("LbEdit"));
   EXPECT_EQ(window->getSceneEdit(), nullptr);
   frame();
   tool = nullptr;
   edit = nullptr;
}

TEST_F(LevelBuilderTest, ASceneEditDeletedWithItsToolActiveLetsTheToolGo)
{
   EXPECT_EQ(eval("LbEdit.addTool(LbProbe, true); return LbEdit.setActiveTool(LbProbe);"), "1");
   EXPECT_TRUE(tool->isActive());
   eval("LbEdit.delete();");
   edit = nullptr;
   EXPECT_FALSE(tool->isActive());
   // An editor built anew takes the same tool.
   edit = new LevelBuilderSceneEdit();
   ASSERT_TRUE(edit->addToSim("LbEditAgain"));
   Sim::rootGroup()->addObject(edit);
   window->setSceneEdit(edit);
   EXPECT_EQ(eval("LbEditAgain.addTool(LbProbe, true); return LbEditAgain.setActiveTool(LbProbe);"), "1");
   EXPECT_TRUE(tool->isActive());
   EXPECT_EQ(eval("return LbEditAgain.getActiveTool();"), tool->getIdString());
}
