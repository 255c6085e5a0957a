// The create tool with the mouse on a level-builder window: a click places
// an acquired object of default size as one undoable step, drags draw it
// out (flipped leftward and upward, aspect kept with shift, centred with
// control), scripts create through "createObject", and failures and
// callbacks that delete what is being made leave nothing behind.
#include "createToolFixture.h"

#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dStaticSprite.h"
#include "testUtil.h"

using namespace lbtest;

namespace
{
   const U8 kCreateShift = SI_LSHIFT;
   const U8 kControl = SI_LCTRL;

   void expectPoint(const Point2F& got, F32 x, F32 y, const std::string& what)
   {
      EXPECT_NEAR(got.x, x, 1e-3) << what;
      EXPECT_NEAR(got.y, y, 1e-3) << what;
   }
}

TEST_F(CreateToolTest, AClickMakesAnAcquiredSpriteAsOneUndoableStep)
{
   LevelBuilderStaticSpriteTool* t = activeTool<LevelBuilderStaticSpriteTool>(
      "LevelBuilderStaticSpriteTool", "CtClickTool", "CtClickTool.setImageMap(CtSquareMap);");
   ASSERT_TRUE(t);
   eval("function CtClickTool::onObjectCreated(%this, %id, %class) { $ctCreated = %id SPC %class; }"
        "LbScene.save(\"game/ctbefore.cs\");");
   const auto before = sceneObjects();

   click(30, 30);
   k2dStaticSprite* sprite = dynamic_cast<k2dStaticSprite*>(newestObject(before));
   ASSERT_TRUE(sprite);
   EXPECT_EQ(eval("return $ctCreated;"), std::string(sprite->getIdString()) + " k2dStaticSprite");
   // 128 x 128 pixels at 800 x 600 over a camera of 100 x 75 units.
   expectPoint(sprite->getSize(), 16, 16, "size");
   expectPoint(sprite->getPosition(), 30, 30, "position");
   EXPECT_FALSE(sprite->getFlipX() || sprite->getFlipY());
   EXPECT_TRUE(sprite->getVisible());
   EXPECT_STREQ(sprite->getImageMap(), "CtSquareMap");
   EXPECT_EQ(sprite->getFrame(), 0u);
   EXPECT_EQ(t->getCreatedObject(), nullptr);
   EXPECT_TRUE(edit->isAcquired(sprite));
   EXPECT_EQ(edit->getAcquiredObjectCount(), 1u);
   ASSERT_EQ(history()->getUndoCount(), 1u);
   EXPECT_STREQ(history()->getNextUndoName(), "Create Object");
   eval("LbScene.save(\"game/ctafter.cs\");");

   // Undo: released and into the recycle bin, the scene as it was.
   edit->undo();
   EXPECT_TRUE(edit->isInRecycleBin(sprite));
   EXPECT_FALSE(edit->isAcquired(sprite));
   EXPECT_EQ(sprite->getSceneGraph(), nullptr);
   eval("LbScene.save(\"game/ctundone.cs\");");
   EXPECT_EQ(testutil::readFile("game/ctundone.cs"), testutil::readFile("game/ctbefore.cs"));

   // Redo: back in the scene and acquired again.
   edit->redo();
   EXPECT_FALSE(edit->isInRecycleBin(sprite));
   EXPECT_EQ(sprite->getSceneGraph(), graph);
   EXPECT_TRUE(edit->isAcquired(sprite));
   eval("LbScene.save(\"game/ctredone.cs\");");
   EXPECT_EQ(testutil::readFile("game/ctredone.cs"), testutil::readFile("game/ctafter.cs"));
   EXPECT_NE(testutil::readFile("game/ctafter.cs"), testutil::readFile("game/ctbefore.cs"));

   // Undone while released, redo leaves it released.
   edit->clearAcquisition(nullptr);
   edit->undo();
   edit->redo();
   EXPECT_FALSE(edit->isAcquired(sprite));

   // A script deleting the object takes its step out of the history.
   eval(std::string("") + sprite->getIdString() + ".delete();");
   EXPECT_EQ(history()->getUndoCount(), 0u);
   EXPECT_EQ(history()->getRedoCount(), 0u);
}

TEST_F(CreateToolTest, DragsDrawTheObjectOutFromTheSnappedAnchor)
{
   // Frames of 64 x 32 pixels: a default size of 8 x 4 units, aspect 2.
   LevelBuilderStaticSpriteTool* t = activeTool<LevelBuilderStaticSpriteTool>(
      "LevelBuilderStaticSpriteTool", "CtDragTool", "CtDragTool.setImageMap(CtSheetMap, 1);");
   ASSERT_TRUE(t);
   struct Case
   {
      const char* what;
      F32 x0, y0, x1, y1;
      U8 modifiers;
      Point2F size, position;
      bool flipX, flipY;
   };
   // Grid 5, snap threshold 1: the press at (50.4, 39.6) anchors at (50, 40).
   const Case cases[] = {
      {"right and down", 50.4f, 39.6f, 70, 50, 0, {20, 10}, {60, 45}, false, false},
      {"left and up", 50.4f, 39.6f, 30, 25, 0, {20, 15}, {40, 32.5f}, true, true},
      {"left only", 50.4f, 39.6f, 36, 52, 0, {14, 12}, {43, 46}, true, false},
      {"control: the anchor is the centre", 50.4f, 39.6f, 60, 45, kControl, {20, 10}, {50, 40}, false, false},
   };
   for (const Case& c : cases)
   {
      const auto before = sceneObjects();
      const U32 steps = history()->getUndoCount();
      dragWith(c.x0, c.y0, c.x1, c.y1, c.modifiers);
      k2dSceneObject* o = newestObject(before);
      ASSERT_TRUE(o) << c.what;
      expectPoint(o->getSize(), c.size.x, c.size.y, c.what);
      expectPoint(o->getPosition(), c.position.x, c.position.y, c.what);
      EXPECT_EQ(o->getFlipX(), c.flipX) << c.what;
      EXPECT_EQ(o->getFlipY(), c.flipY) << c.what;
      EXPECT_TRUE(o->getVisible()) << c.what;
      EXPECT_EQ(history()->getUndoCount(), steps + 1) << c.what;
      EXPECT_TRUE(edit->isAcquired(o)) << c.what;
      EXPECT_EQ(edit->getAcquiredObjectCount(), 1u) << c.what;
   }

   // Shift keeps the default aspect: the anchor corner stays, the box is
   // twice as wide as high.
   const auto before = sceneObjects();
   dragWith(50.4f, 39.6f, 66, 62, kCreateShift);
   k2dSceneObject* o = newestObject(before);
   ASSERT_TRUE(o);
   EXPECT_NEAR(o->getSize().x / o->getSize().y, 2.0f, 1e-3);
   EXPECT_NEAR(o->getPosition().x - o->getSize().x * 0.5f, 50.0f, 1e-3);
   EXPECT_NEAR(o->getPosition().y - o->getSize().y * 0.5f, 40.0f, 1e-3);
   EXPECT_GT(o->getSize().x, 10.0f);
}

TEST_F(CreateToolTest, TheObjectStaysHiddenUntilTheDragIsLongAndIsOutlinedWhileDrawn)
{
   LevelBuilderSceneObjectTool* t =
      activeTool<LevelBuilderSceneObjectTool>("LevelBuilderSceneObjectTool", "CtOutlineTool");
   ASSERT_TRUE(t);
   t->mOutlineColor = ColorI(255, 255, 0, 255);
   const auto before = sceneObjects();
   press(50, 40);
   k2dSceneObject* o = t->getCreatedObject();
   ASSERT_TRUE(o);
   EXPECT_EQ(newestObject(before), o);
   EXPECT_TRUE(t->getObjectHidden());
   EXPECT_FALSE(o->getVisible());
   EXPECT_TRUE(edit->isAcquired(o));
   // A pixel of movement is no drag yet.
   moveWith(Point2I(at(50, 40).x + 1, at(50, 40).y), 0);
   EXPECT_TRUE(t->getObjectHidden());
   moveWith(at(70, 50), 0);
   EXPECT_FALSE(t->getObjectHidden());
   EXPECT_TRUE(o->getVisible());
   EXPECT_NE(o->getDebugMask() & k2dSceneObject::DebugBoundingBox, 0u);

   // The outline: world (50, 40)-(70, 50) is window (100, 80)-(140, 100).
   frame();
   RectI rect = window->getObjectWindowRect(o);
   rect.point = window->localToScreen(rect.point);
   EXPECT_NEAR(rect.point.x, 110, 1);
   EXPECT_NEAR(rect.point.y, 100, 1);
   EXPECT_EQ(canvasPixel(rect.point.x, rect.point.y + rect.extent.y / 2), ColorI(255, 255, 0));
   EXPECT_EQ(canvasPixel(rect.point.x + rect.extent.x / 2, rect.point.y), ColorI(255, 255, 0));
   release();
   EXPECT_EQ(t->getCreatedObject(), nullptr);
   EXPECT_EQ(history()->getUndoCount(), 1u);
}

TEST_F(CreateToolTest, ScriptsCreateWithTheToolsSettings)
{
   eval("datablock k2dSceneObjectDatablock(CtTallConfig) { size = \"10 20\"; layer = 7; };"
        "new LevelBuilderSceneObjectTool(CtScriptTool);"
        "CtScriptTool.setConfigDatablock(CtTallConfig);"
        "CtScriptTool.setClassName(CtCrate);"
        "CtScriptTool.setSuperClassName(CtThing);"
        "function CtThing::describe(%this) { return \"thing\"; }"
        "function CtScriptTool::onObjectCreated(%this, %id, %class) { $ctScriptMade = %class; }");
   EXPECT_EQ(eval("return CtScriptTool.getAcquireCreatedObjects();"), "1");
   eval("CtScriptTool.setAcquireCreatedObjects(false);");
   EXPECT_EQ(eval("return CtScriptTool.getAcquireCreatedObjects();"), "0");

   const std::string id = eval("return CtScriptTool.createObject(LbWindow, \"40 30\");");
   k2dSceneObject* o = dynamic_cast<k2dSceneObject*>(Sim::findObject(id.c_str()));
   ASSERT_TRUE(o) << id;
   EXPECT_EQ(eval("return $ctScriptMade;"), "k2dSceneObject");
   // The configuration's size, not the default 16 x 16.
   expectPoint(o->getSize(), 10, 20, "config size");
   expectPoint(o->getPosition(), 40, 30, "position");
   EXPECT_EQ(o->getLayer(), 7);
   EXPECT_STREQ(o->getClassNamespace(), "CtCrate");
   EXPECT_STREQ(o->getSuperClassNamespace(), "CtThing");
   EXPECT_EQ(eval("return " + id + ".describe();"), "thing");
   EXPECT_TRUE(o->getVisible());
   EXPECT_FALSE(edit->isAcquired(o));
   EXPECT_EQ(history()->getUndoCount(), 1u);
   EXPECT_STREQ(history()->getNextUndoName(), "Create Object");

   // A position of fewer than two numbers is the origin; acquiring again
   // (acquisition needs an active tool).
   eval("CtScriptTool.setAcquireCreatedObjects(true); LbEdit.addTool(CtScriptTool); LbEdit.setActiveTool(CtScriptTool);");
   k2dSceneObject* p = dynamic_cast<k2dSceneObject*>(Sim::findObject(eval("return CtScriptTool.createObject(LbWindow, 7);").c_str()));
   ASSERT_TRUE(p);
   expectPoint(p->getPosition(), 0, 0, "one number");
   EXPECT_TRUE(edit->isAcquired(p));
   EXPECT_EQ(history()->getUndoCount(), 2u);
}

TEST_F(CreateToolTest, AFailedCreateLeavesNoObjectAndNoLinkBehind)
{
   eval("new LevelBuilderStaticSpriteTool(CtFailTool); CtFailTool.setImageMap(CtSquareMap);"
        "new LevelBuilderCreateTool(CtBaseTool);"
        "new LevelBuilderSceneWindow(CtBareWindow) { Profile = GuiDefaultProfile; };"
        "CtBareWindow.setSceneGraph(LbScene);"
        "new LevelBuilderSceneWindow(CtEmptyWindow) { Profile = GuiDefaultProfile; };"
        "CtEmptyWindow.setSceneEdit(LbEdit);"
        "function CtDoomed::onAdd(%this) { %this.delete(); }");
   auto* t = dynamic_cast<LevelBuilderCreateTool*>(Sim::findObject("CtFailTool"));
   ASSERT_TRUE(t);
   const auto before = sceneObjects();
   struct Case
   {
      const char* what;
      const char* call;
   };
   const Case cases[] = {
      {"no such window", "return CtFailTool.createObject(NoSuchCtWindow, \"1 2\");"},
      {"a window without scene edit", "return CtFailTool.createObject(CtBareWindow, \"1 2\");"},
      {"a window without scene", "return CtFailTool.createObject(CtEmptyWindow, \"1 2\");"},
      {"a tool that makes nothing", "return CtBaseTool.createObject(LbWindow, \"1 2\");"},
      {"registration refused", "CtFailTool.setClassName(CtDoomed); return CtFailTool.createObject(LbWindow, \"1 2\");"},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(eval(c.call), "0") << c.what;
      EXPECT_EQ(sceneObjects(), before) << c.what;
      EXPECT_EQ(t->getCreatedObject(), nullptr) << c.what;
      EXPECT_FALSE(t->getObjectHidden()) << c.what;
      EXPECT_EQ(history()->getUndoCount(), 0u) << c.what;
   }

   // The same with the mouse: a tool that makes nothing handles no click.
   eval("LbEdit.addTool(CtBaseTool); LbEdit.setActiveTool(CtBaseTool);");
   click(20, 20);
   EXPECT_EQ(sceneObjects(), before);
   EXPECT_EQ(history()->getUndoCount(), 0u);
}

TEST_F(CreateToolTest, CallbacksMayDeleteTheObjectOrTheToolMidGesture)
{
   LevelBuilderSceneObjectTool* t =
      activeTool<LevelBuilderSceneObjectTool>("LevelBuilderSceneObjectTool", "CtDoomTool");
   ASSERT_TRUE(t);
   eval("function CtDoomTool::onObjectCreated(%this, %id, %class) {"
        "  if ($ctKill $= \"object\") %id.delete();"
        "  if ($ctKill $= \"tool\") %this.delete(); }");
   classCallbacks("CtDoomAcquire",
                  "function LevelBuilderSceneEdit::onAcquireObject(%this, %id) {"
                  "  if ($ctKill $= \"acquired\") %id.delete(); }");
   const auto before = sceneObjects();

   // The created object deletes itself in the creation callback: no step.
   eval("$ctKill = \"object\";");
   click(20, 20);
   EXPECT_EQ(sceneObjects(), before);
   EXPECT_EQ(history()->getUndoCount(), 0u);

   // Deleted as it is acquired on the press: the gesture goes on with
   // nothing and records nothing.
   eval("$ctKill = \"acquired\";");
   dragWith(20, 20, 40, 40, 0);
   EXPECT_EQ(sceneObjects(), before);
   EXPECT_EQ(history()->getUndoCount(), 0u);

   // Switching tools mid-gesture drops the half-made object.
   eval("$ctKill = \"\"; new LevelBuilderBaseTool(CtOtherTool); LbEdit.addTool(CtOtherTool);");
   press(20, 20);
   moveWith(at(40, 40), 0);
   ASSERT_TRUE(t->getCreatedObject());
   eval("LbEdit.setActiveTool(CtOtherTool);");
   release();
   EXPECT_EQ(sceneObjects(), before);
   EXPECT_EQ(history()->getUndoCount(), 0u);

   // The tool deletes itself as it reports the object: the object and its
   // step stay.
   eval("LbEdit.setActiveTool(CtDoomTool); $ctKill = \"tool\";");
   click(60, 20);
   EXPECT_EQ(Sim::findObject("CtDoomTool"), nullptr);
   k2dSceneObject* o = newestObject(before);
   ASSERT_TRUE(o);
   EXPECT_EQ(history()->getUndoCount(), 1u);
   edit->undo();
   EXPECT_TRUE(edit->isInRecycleBin(o));
}
