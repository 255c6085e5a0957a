// The collision polygon tool in a level-builder window on an offscreen
// canvas, driven by real mouse input: clicks adding vertices where the
// polygon stays convex, drags, right-click removal, the own history and the
// one "Collision Poly" step of the scene edit, the object's rotation, flips
// and polygon scale put back, the import of an existing polygon, the
// regular primitives, the overlay read back, the edited polygon through a
// scene save and load, and scripts deleting the object or the tool.
#include "levelBuilderFixture.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dTileMap.h"
#include "K2D/levelBuilder/levelBuilderPolyTool.h"
#include "K2D/levelBuilder/undoPolyActions.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace lbtest;

namespace
{
   std::vector<Point2F> polygonOf(k2dSceneObject* o)
   {
      return UndoFullPolyAction::polygonOf(o);
   }

   // A list as "x y, x y, ..." rounded to two places, for messages and
   // comparisons that do not depend on the pixel grid.
   std::string pointsText(const std::vector<Point2F>& points)
   {
      std::string s;
      char b[48];
      for (const Point2F& p : points)
      {
         std::snprintf(b, sizeof(b), "%s%.2f %.2f", s.empty() ? "" : ", ", p.x, p.y);
         s += b;
      }
      return s;
   }

   // The same polygon walked the other way round from the same start.
   std::vector<Point2F> reversed(std::vector<Point2F> points)
   {
      if (points.size() > 1)
         std::reverse(points.begin() + 1, points.end());
      return points;
   }

   class PolyToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         renderingAllowed = true;
         eval("new LevelBuilderPolyTool(PolyTTool); LbEdit.addTool(PolyTTool, true); LbEdit.setActiveTool(PolyTTool);");
         poly = dynamic_cast<LevelBuilderPolyTool*>(Sim::findObject("PolyTTool"));
         ASSERT_TRUE(poly);
         ASSERT_EQ(edit->getActiveTool(), poly);
         ASSERT_EQ(poly->getEditWindow(), window);
         own = poly->getUndoManager();
         history = edit->getUndoManager();
         ASSERT_TRUE(own->isProperlyAdded());
      }

      // Edits an object and lets the camera arrive on it.
      void editObject(k2dSceneObject* o)
      {
         eval(std::string("PolyTTool.editObject(") + o->getIdString() + ");");
         ASSERT_EQ(poly->getEditedObject(), o);
         window->completeCameraMove();
         frame();
      }
      // The canvas point of a point of the edited object's normalised frame.
      Point2I local(F32 x, F32 y)
      {
         const RectI r = window->getObjectWindowRect(poly->getEditedObject());
         return window->localToScreen(Point2I(r.point.x + S32((x + 1.0f) * 0.5f * F32(r.extent.x)),
                                              r.point.y + S32((y + 1.0f) * 0.5f * F32(r.extent.y))));
      }
      void click(const Point2I& p, U16 code = KEY_BUTTON0)
      {
         moveTo(p);
         button(code, SI_MAKE);
         button(code, SI_BREAK);
      }
      // Two left clicks close enough in time to make a double click.
      void doubleClick(const Point2I& p)
      {
         moveTo(p);
         button(KEY_BUTTON0, SI_MAKE);
         button(KEY_BUTTON0, SI_BREAK);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = 0;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }
      void dragLocal(F32 x0, F32 y0, F32 x1, F32 y1, int steps = 4)
      {
         moveTo(local(x0, y0));
         button(KEY_BUTTON0, SI_MAKE);
         for (int i = 1; i <= steps; i++)
            moveTo(local(x0 + (x1 - x0) * F32(i) / F32(steps), y0 + (y1 - y0) * F32(i) / F32(steps)));
         button(KEY_BUTTON0, SI_BREAK);
      }
      // Another tool is the active one and this one the window's override.
      void useAsOverride()
      {
         eval("LbEdit.addTool(LbProbe, false); LbEdit.setActiveTool(LbProbe); LbWindow.setToolOverride(PolyTTool);");
         ASSERT_EQ(window->getToolOverride(), poly);
      }
      std::string ownNames()
      {
         std::string s;
         for (U32 i = 0; i < own->getUndoCount(); i++)
            s += std::string(i ? "|" : "") + own->getUndoName(S32(i));
         return s;
      }

      LevelBuilderPolyTool* poly = nullptr;
      UndoManager* own = nullptr;
      UndoManager* history = nullptr;
   };
}

TEST_F(PolyToolTest, ThreeClicksMakeATriangleAndConcaveInsertionsAreRefused)
{
   k2dSceneObject* o = box("PolyTTriangle", 20, 10, 60, 50);
   editObject(o);
   EXPECT_EQ(poly->getVertexCount(), 0u);

   click(local(-0.8f, -0.8f));
   click(local(0.8f, -0.8f));
   click(local(0.0f, 0.8f));
   ASSERT_EQ(poly->getVertexCount(), 3u);
   EXPECT_EQ(ownNames(), "Add Vertex|Add Vertex|Add Vertex");
   EXPECT_TRUE(LevelBuilderPolyTool::isConvex(poly->getPoints()));
   const std::vector<Point2F> triangle = poly->getPoints();
   EXPECT_NEAR(triangle[0].x, -0.8f, 0.05f);
   EXPECT_NEAR(triangle[2].y, 0.8f, 0.05f);

   // Inside the triangle no index keeps the polygon convex: nothing added,
   // no step.
   click(local(0.0f, 0.0f));
   EXPECT_EQ(poly->getVertexCount(), 3u);
   EXPECT_EQ(own->getUndoCount(), 3u);
   // Outside it, the vertex goes where the polygon stays convex.
   click(local(0.8f, 0.6f));
   ASSERT_EQ(poly->getVertexCount(), 4u);
   EXPECT_TRUE(LevelBuilderPolyTool::isConvex(poly->getPoints()));
   EXPECT_NEAR(poly->getPoints()[2].x, 0.8f, 0.05f) << pointsText(poly->getPoints());

   // A drag that would fold the polygon leaves the vertex; one that keeps it
   // convex moves it and is one "Move Vertex" step; a press without a move
   // records nothing.
   const std::vector<Point2F> before = poly->getPoints();
   dragLocal(0.8f, 0.6f, -0.6f, -0.6f, 1);
   EXPECT_EQ(pointsText(poly->getPoints()), pointsText(before));
   EXPECT_EQ(own->getUndoCount(), 4u);
   dragLocal(0.8f, 0.6f, 0.9f, 0.9f);
   EXPECT_NEAR(poly->getPoints()[2].x, 0.9f, 0.05f);
   EXPECT_EQ(own->getNextUndoName(), std::string("Move Vertex"));
   click(local(0.9f, 0.9f));
   EXPECT_EQ(own->getUndoCount(), 5u);
   eval("LbEdit.undo();");
   EXPECT_EQ(pointsText(poly->getPoints()), pointsText(before));
   eval("LbEdit.redo();");
   EXPECT_NEAR(poly->getPoints()[2].x, 0.9f, 0.05f);

   // Finishing writes the polygon (in the object's winding) and records one
   // step whose undo gives the default quad back.
   const std::vector<Point2F> edited = poly->getPoints();
   eval("PolyTTool.finishEdit();");
   EXPECT_FALSE(poly->isEditing());
   EXPECT_EQ(poly->getVertexCount(), 0u);
   EXPECT_EQ(own->getUndoCount(), 0u);
   const std::string written = pointsText(polygonOf(o));
   EXPECT_TRUE(written == pointsText(edited) || written == pointsText(reversed(edited))) << written;
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(history->getNextUndoName(), std::string("Collision Poly"));
   // The tool's own history is the one the scene edit undoes while it is
   // active; the scene edit's step is undone through the manager.
   history->undo();
   EXPECT_EQ(pointsText(polygonOf(o)), "-1.00 -1.00, 1.00 -1.00, 1.00 1.00, -1.00 1.00");
   history->redo();
   EXPECT_EQ(pointsText(polygonOf(o)), written);
}

TEST_F(PolyToolTest, TheEditShowsTheObjectUprightAndPutsItsLookAndTheViewBack)
{
   k2dSceneObject* o = box("PolyTTurned", 20, 10, 60, 30);
   o->setRotation(30.0f);
   o->setFlip(true, false);
   ASSERT_TRUE(o->setCollisionPolyScale(Point2F(0.5f, 0.75f)));
   o->updateSpatialConfig(false);
   const RectF viewBefore = window->getCurrentCamera().area();

   editObject(o);
   EXPECT_EQ(o->getRotation(), 0.0f);
   EXPECT_FALSE(o->getFlipX());
   EXPECT_EQ(o->getPhysics().getCollisionPolyScale().x, 1.0f);
   // The view shows the object (its box grown by one unit) at zoom 1.
   const RectF view = window->getCurrentCamera().area();
   EXPECT_LE(view.point.x, 19.0f);
   EXPECT_GE(view.point.x + view.extent.x, 61.0f);
   EXPECT_LT(view.extent.x, 60.0f);
   EXPECT_EQ(window->getCurrentCamera().zoom, 1.0f);

   poly->setPolyPrimitive(3);
   eval("PolyTTool.cancelEdit();");
   // Cancelled: the polygon is the default quad still, nothing recorded;
   // rotation, flips and the polygon scale are back.
   EXPECT_EQ(polygonOf(o).size(), 4u);
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_EQ(o->getRotation(), 30.0f);
   EXPECT_TRUE(o->getFlipX());
   EXPECT_EQ(o->getPhysics().getCollisionPolyScale().x, 0.5f);
   EXPECT_EQ(o->getPhysics().getCollisionPolyScale().y, 0.75f);
   window->completeCameraMove();
   const RectF back = window->getCurrentCamera().area();
   EXPECT_NEAR(back.point.x, viewBefore.point.x, 0.01f);
   EXPECT_NEAR(back.extent.x, viewBefore.extent.x, 0.01f);

   // Finishing the same way keeps the look too, and writes the triangle.
   editObject(o);
   poly->setPolyPrimitive(3);
   eval("PolyTTool.finishEdit();");
   EXPECT_EQ(polygonOf(o).size(), 3u);
   EXPECT_EQ(o->getRotation(), 30.0f);
   EXPECT_EQ(o->getPhysics().getCollisionPolyScale().y, 0.75f);
   EXPECT_EQ(history->getUndoCount(), 1u);
   // Fewer than three vertices write nothing and record nothing.
   editObject(o);
   poly->getPoints().resize(2);
   eval("PolyTTool.finishEdit();");
   EXPECT_EQ(polygonOf(o).size(), 3u);
   EXPECT_EQ(history->getUndoCount(), 1u);
}

TEST_F(PolyToolTest, AnExistingPolygonIsTakenOverUnlessItIsTheDefaultQuad)
{
   struct Case
   {
      const char* polygon;   // "" leaves the default quad
      U32 taken;
   };
   const Case cases[] = {
      {"", 0},
      {"-1 -1 1 -1 0 1", 3},
      {"-0.5 -1 0.5 -1 1 0 0 1 -1 0", 5},
      {"-1 -1 1 -1 1 1 -1 1", 0},
      {"-0.5 -0.5 0.5 -0.5 0.5 0.5 -0.5 0.5", 4},
   };
   int n = 0;
   for (const Case& c : cases)
   {
      const std::string name = "PolyTImport" + std::to_string(n++);
      k2dSceneObject* o = box(name.c_str(), 20, 10, 40, 30);
      if (*c.polygon)
         eval(name + ".setCollisionPolyCustom(" + std::to_string(K2D::countStringUnits(c.polygon) / 2) + ", \"" +
              c.polygon + "\");");
      editObject(o);
      EXPECT_EQ(poly->getVertexCount(), c.taken) << c.polygon;
      eval("PolyTTool.finishEdit();");
   }
   // Nothing changed: no step.
   EXPECT_EQ(history->getUndoCount(), 0u);

   // A tile map is never taken up; anything but a scene object is refused
   // with a warning.
   eval("new k2dTileMap(PolyTMap) { scenegraph = LbScene; };");
   contest::CapturedOutput out;
   eval("PolyTTool.editObject(PolyTMap); PolyTTool.editObject(LbEdit);");
   EXPECT_FALSE(poly->isEditing());
   EXPECT_TRUE(out.saw("Invalid object past to LevelBuilderPolyTool::editObject"));
}

TEST_F(PolyToolTest, PrimitivesScriptTextAndTheConvexityCheck)
{
   eval("PolyTTool.setPolyPrimitive(3);");
   ASSERT_EQ(eval("return PolyTTool.getVertexCount();"), "3");
   const std::vector<Point2F>& p = poly->getPoints();
   EXPECT_NEAR(p[0].x, -1.0f, 1e-5f);
   EXPECT_NEAR(p[0].y, 0.0f, 1e-5f);
   EXPECT_NEAR(p[1].x, 0.5f, 1e-5f);
   EXPECT_NEAR(p[1].y, -0.866f, 1e-3f);
   EXPECT_NEAR(p[2].x, 0.5f, 1e-5f);
   EXPECT_NEAR(p[2].y, 0.866f, 1e-3f);
   EXPECT_EQ(eval("return PolyTTool.getScript();"), "-1.000 0.000 0.500 -0.866 0.500 0.866 ");

   eval("PolyTTool.setPolyPrimitive(4);");
   EXPECT_EQ(eval("return PolyTTool.getScript();"), "-1.000 -1.000 1.000 -1.000 1.000 1.000 -1.000 1.000 ");
   eval("PolyTTool.setPolyPrimitive(64);");
   EXPECT_EQ(poly->getVertexCount(), 64u);
   EXPECT_TRUE(LevelBuilderPolyTool::isConvex(poly->getPoints()));

   contest::CapturedOutput out;
   eval("PolyTTool.setPolyPrimitive(65); PolyTTool.setPolyPrimitive(2);");
   EXPECT_EQ(poly->getVertexCount(), 64u);
   EXPECT_TRUE(out.saw("LevelBuilderPolyTool::setPolyPrimitive() - Cannot generate a 65 edged collision polygon.  "
                       "Maximum is 64!"));
   EXPECT_TRUE(out.saw("LevelBuilderPolyTool::setPolyPrimitive() - Cannot generate a 2 edged collision polygon.  "
                       "Minimum is 3!"));

   poly->getPoints().resize(2);
   EXPECT_EQ(eval("return PolyTTool.getScript();"), "");
   const std::pair<const char*, const char*> checks[] = {
      {"0 0 1 0 1 1", "1"}, {"0 0 1 1 1 0 0 1", "0"}, {"", "1"}, {"0 0 1 0 1 1 0 1", "1"}, {"0 0 1 0 2 0", "1"},
   };
   for (const auto& c : checks)
      EXPECT_EQ(eval(std::string("return PolyTTool.checkConvexPoly(\"") + c.first + "\");"), c.second) << c.first;
}

TEST_F(PolyToolTest, ARightClickRemovesAVertexAsOneStepThatUndoPutsBack)
{
   k2dSceneObject* o = box("PolyTRemove", 20, 10, 60, 50);
   editObject(o);
   poly->setPolyPrimitive(4);
   EXPECT_EQ(own->getUndoCount(), 0u);

   // Empty space first: nothing.
   click(local(0.0f, 0.0f), U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(poly->getVertexCount(), 4u);
   EXPECT_EQ(own->getUndoCount(), 0u);

   click(local(1.0f, -1.0f), U16(KEY_BUTTON0 + 1));
   ASSERT_EQ(poly->getVertexCount(), 3u);
   EXPECT_EQ(ownNames(), "Remove Vertex");
   EXPECT_EQ(pointsText(poly->getPoints()), "-1.00 -1.00, 1.00 1.00, -1.00 1.00");
   eval("LbEdit.undo();");
   EXPECT_EQ(pointsText(poly->getPoints()), "-1.00 -1.00, 1.00 -1.00, 1.00 1.00, -1.00 1.00");
   eval("LbEdit.redo();");
   EXPECT_EQ(poly->getVertexCount(), 3u);

   // Removal has no minimum: the last vertices go too, and finishing with
   // none left writes nothing.
   for (int i = 0; i < 3; i++)
      click(GuiSceneToolBase::getObjectPointWorld(window, o, poly->getPoints()[0]), U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(poly->getVertexCount(), 0u);
   eval("PolyTTool.finishEdit();");
   EXPECT_EQ(polygonOf(o).size(), 4u);
   EXPECT_EQ(history->getUndoCount(), 0u);
}

TEST_F(PolyToolTest, DoubleClicksTakeUpAnObjectAndLeaveTheEdit)
{
   k2dSceneObject* a = box("PolyTPickA", 10, 10, 30, 30);
   k2dSceneObject* b = box("PolyTPickB", 50, 10, 70, 30);
   eval("LbScene.cameraPosition = \"40 30\"; LbScene.cameraSize = \"80 60\";");

   // One click on an object without an edit: handled, nothing taken up; a
   // double click acquires it, and acquisition begins the edit.
   moveTo(at(20, 20));
   button(KEY_BUTTON0, SI_MAKE);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_FALSE(poly->isEditing());
   doubleClick(at(20, 20));
   EXPECT_EQ(poly->getEditedObject(), a);
   EXPECT_TRUE(edit->isAcquired(a));
   window->completeCameraMove();
   frame();

   // Acquiring another while editing keeps the edit (the tool is no
   // override); releasing the edited object ends it.
   edit->acquireObject(b);
   EXPECT_EQ(poly->getEditedObject(), a);
   edit->clearAcquisition(a);
   EXPECT_FALSE(poly->isEditing());

   // As the window's override, each acquisition moves the edit; releasing
   // the edited object moves it to the next acquired one, and with none
   // the view goes to the level's camera.
   edit->clearAcquisition();
   useAsOverride();
   window->completeCameraMove();
   edit->acquireObject(a);
   EXPECT_EQ(poly->getEditedObject(), a);
   edit->acquireObject(b);
   EXPECT_EQ(poly->getEditedObject(), b);
   edit->clearAcquisition(b);
   EXPECT_EQ(poly->getEditedObject(), a);
   edit->clearAcquisition(a);
   EXPECT_FALSE(poly->isEditing());
   window->completeCameraMove();
   const k2dCameraState& camera = window->getCurrentCamera();
   EXPECT_NEAR(camera.areaX + camera.areaWidth * 0.5f, 40.0f, 0.01f);
   EXPECT_NEAR(camera.areaY + camera.areaHeight * 0.5f, 30.0f, 0.01f);
   EXPECT_NEAR(camera.areaHeight, 60.0f, 0.01f);

   // A double click outside the object ends the edit.
   edit->acquireObject(a);
   ASSERT_TRUE(poly->isEditing());
   window->completeCameraMove();
   frame();
   doubleClick(Point2I(12, 22));
   EXPECT_FALSE(poly->isEditing());
   eval("LbWindow.clearToolOverride();");
}

TEST_F(PolyToolTest, TheOverlayOutlinesTheObjectAndDrawsThePolygon)
{
   k2dSceneObject* o = box("PolyTDraw", 20, 10, 60, 50);
   useAsOverride();
   editObject(o);
   poly->setPolyPrimitive(4);
   frame();
   RectI r = window->getObjectWindowRect(o);
   r.point = window->localToScreen(r.point);
   // The outline is opaque white; each vertex has a handle filled with the
   // handle colour (blue) inside a white border.
   EXPECT_EQ(canvasPixel(r.point.x + r.extent.x / 2, r.point.y + r.extent.y - 1).red, 255);
   const Point2I corner = GuiSceneToolBase::getObjectPointWorld(window, o, Point2F(1, 1));
   const ColorI handle = canvasPixel(corner.x - 1, corner.y - 1);
   EXPECT_LT(handle.red, 100);
   EXPECT_GT(handle.blue, 150);
   // As the override, the overlay holds the view on the object.
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   frame();
   EXPECT_LT(window->getCurrentCamera().areaHeight, 50.0f);
   eval("LbWindow.clearToolOverride();");
   EXPECT_FALSE(poly->isEditing());
}

TEST_F(PolyToolTest, TheEditedPolygonSurvivesASceneSaveAndLoad)
{
   k2dSceneObject* o = box("PolyTSaved", 20, 10, 60, 50);
   editObject(o);
   click(local(-0.9f, 0.9f));
   click(local(0.0f, -0.9f));
   click(local(0.9f, 0.9f));
   ASSERT_EQ(poly->getVertexCount(), 3u);
   eval("PolyTTool.finishEdit();");
   const std::vector<Point2F> edited = polygonOf(o);
   ASSERT_EQ(edited.size(), 3u);
   ASSERT_EQ(eval("return LbScene.saveScene(\"polyTScene.dat\");"), "1");

   // A level script has it as the object's polygon list too.
   ASSERT_EQ(eval("return PolyTSaved.save(\"polyTObject.cs\");"), "1");
   std::ifstream level("polyTObject.cs");
   std::stringstream s;
   s << level.rdbuf();
   EXPECT_NE(s.str().find("CollisionPolyList"), std::string::npos) << s.str();

   eval("new k2dSceneGraph(PolyTLoaded); PolyTLoaded.loadScene(\"polyTScene.dat\");");
   k2dSceneGraph* loaded = dynamic_cast<k2dSceneGraph*>(Sim::findObject("PolyTLoaded"));
   ASSERT_TRUE(loaded);
   k2dSceneObject* copy = nullptr;
   for (k2dSceneObject* it = loaded->firstObject(); it && !copy; it = it->mSceneNext)
      if (it->getPosition().x == 40.0f && it->getSize().x == 40.0f)
         copy = it;
   ASSERT_TRUE(copy);
   EXPECT_EQ(pointsText(polygonOf(copy)), pointsText(edited));
   eval("PolyTLoaded.delete();");
}

TEST_F(PolyToolTest, ScriptsDeletingTheObjectOrTheToolLeaveNothingBroken)
{
   // The object deleted in the middle of an edit: finishing records nothing
   // and gives the view back.
   k2dSceneObject* o = box("PolyTGone", 20, 10, 60, 50);
   editObject(o);
   poly->setPolyPrimitive(5);
   eval("PolyTGone.delete();");
   frame();
   eval("PolyTTool.finishEdit();");
   EXPECT_FALSE(poly->isEditing());
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_EQ(poly->getVertexCount(), 0u);

   // A recorded step whose object goes leaves the history.
   k2dSceneObject* kept = box("PolyTKept", 20, 10, 60, 50);
   editObject(kept);
   poly->setPolyPrimitive(6);
   eval("PolyTTool.finishEdit();");
   ASSERT_EQ(history->getUndoCount(), 1u);
   eval("PolyTKept.delete();");
   EXPECT_EQ(history->getUndoCount(), 0u);

   // The change notice of the finish deletes the object it is about.
   classCallbacks("PolyTDeleters", "function LevelBuilderSceneEdit::onObjectChanged(%this, %id)"
                                   "{ if (isObject(PolyTVictim)) PolyTVictim.delete(); $polyTNotices++; }");
   k2dSceneObject* victim = box("PolyTVictim", 20, 10, 60, 50);
   edit->acquireObject(victim);
   ASSERT_EQ(poly->getEditedObject(), victim);
   poly->setPolyPrimitive(3);
   eval("$polyTNotices = 0; PolyTTool.finishEdit();");
   EXPECT_EQ(eval("return $polyTNotices;"), "1");
   EXPECT_FALSE(Sim::findObject("PolyTVictim"));
   EXPECT_EQ(history->getUndoCount(), 0u);

   // The tool deleted while it edits: the object gets its look back.
   k2dSceneObject* last = box("PolyTLast", 20, 10, 60, 50);
   last->setRotation(45.0f);
   editObject(last);
   poly->setPolyPrimitive(3);
   eval("PolyTTool.delete();");
   EXPECT_EQ(last->getRotation(), 45.0f);
   EXPECT_EQ(polygonOf(last).size(), 3u);
   frame();
}
