// The selection tool in a level-builder window on an offscreen canvas,
// driven by real mouse and key input: clicks, modifier clicks, box and
// full-contain selection, stacked-click cycling, snapped moves, scaling
// through zero, snapped rotation, nudging and Delete; each change one undo
// step whose undo gives the saved scene back byte for byte; records of
// deleted objects dropping out of their steps; and scripts deleting
// objects, the scene edit or the tool from the callbacks the tool raises.
#include "levelBuilderFixture.h"
#include "testUtil.h"

#include "K2D/k2dPath.h"
#include "K2D/levelBuilder/levelBuilderSelectionTool.h"
#include "K2D/levelBuilder/undoTransformActions.h"

#include <cmath>
#include <sstream>

using namespace lbtest;

namespace
{
   class SelectionToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         eval("new LevelBuilderSelectionTool(SelTool); LbEdit.addTool(SelTool, true); LbEdit.setActiveTool(SelTool);");
         sel = dynamic_cast<LevelBuilderSelectionTool*>(Sim::findObject("SelTool"));
         ASSERT_TRUE(sel);
         ASSERT_EQ(edit->getActiveTool(), sel);
         history = edit->getUndoManager();
      }

      // The mouse moved to a world point with modifier keys held.
      void moveWith(F32 x, F32 y, U8 modifiers)
      {
         MouseMoveEventData m;
         const Point2I p = at(x, y);
         m.x = p.x;
         m.y = p.y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }
      void press(U8 modifiers = 0, bool secondOfDouble = false)
      {
         if (!secondOfDouble)
            Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
      }
      void release(U8 modifiers = 0)
      {
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }
      void click(F32 x, F32 y, U8 modifiers = 0)
      {
         moveWith(x, y, modifiers);
         press(modifiers);
         release(modifiers);
      }
      // A drag in steps between world points, the modifiers held throughout.
      void dragWith(F32 x0, F32 y0, F32 x1, F32 y1, U8 modifiers = 0, int steps = 3)
      {
         moveWith(x0, y0, modifiers);
         press(modifiers);
         for (int i = 1; i <= steps; i++)
            moveWith(x0 + (x1 - x0) * F32(i) / F32(steps), y0 + (y1 - y0) * F32(i) / F32(steps), modifiers);
         release(modifiers);
      }
      void key(U16 code, U8 action, U8 modifiers = 0)
      {
         InputEventData e;
         e.deviceKind = KeyboardDeviceKind;
         e.controlKind = SI_KEY;
         e.controlCode = code;
         e.modifiers = modifiers;
         e.action = action;
         canvas->dispatchInputEvent(&e);
      }
      // The names of the acquired objects, in the set's order.
      std::string acquired()
      {
         std::string text;
         for (SimObject* o : *edit->getAcquiredObjects())
            text += std::string(text.empty() ? "" : " ") + (o->getName() ? o->getName() : o->getIdString());
         return text;
      }
      void acquire(const std::string& names)
      {
         std::istringstream in(names);
         std::string name;
         while (in >> name)
            eval("LbEdit.acquireObject(" + name + ".getId());");
      }
      std::string save(const std::string& file)
      {
         eval("LbScene.save(\"" + file + "\");");
         return testutil::readFile(file);
      }
      std::string steps()
      {
         std::string text;
         for (U32 i = 0; i < history->getUndoCount(); i++)
            text += std::string(i ? "/" : "") + history->getUndoName(S32(i));
         return text;
      }

      LevelBuilderSelectionTool* sel = nullptr;
      UndoManager* history = nullptr;
   };

   const U8 kSelectShift = SI_LSHIFT;
   const U8 kCtrl = SI_LCTRL;
   const U8 kAlt = SI_LALT;
}

//-----------------------------------------------------------------------------
// Selecting.

TEST_F(SelectionToolTest, ClicksModifierClicksAndBoxesSelectEachAsOneStep)
{
   box("SelA", 10, 10, 20, 20);
   box("SelB", 30, 10, 40, 20);
   box("SelC", 60, 40, 70, 50);
   const std::string before = save("selSelectBefore.cs");
   eval("SelTool.setUndoSelections(true);");
   EXPECT_EQ(eval("return SelTool.getUndoSelections() SPC SelTool.getFullContainSelect();"), "1 0");

   // A plain click selects only the object; shift adds; shift on an
   // acquired object does nothing; ctrl on it releases it (no step).
   click(15, 15);
   EXPECT_EQ(acquired(), "SelA");
   click(35, 15, kSelectShift);
   EXPECT_EQ(acquired(), "SelA SelB");
   click(15, 15, kSelectShift);
   EXPECT_EQ(acquired(), "SelA SelB");
   click(15, 15, kCtrl);
   EXPECT_EQ(acquired(), "SelB");
   EXPECT_EQ(steps(), "Select Objects/Select Objects/Select Objects");
   // A click on empty space clears the selection.
   click(50, 60);
   EXPECT_EQ(acquired(), "");
   // A click on empty space with nothing acquired changes nothing: no step.
   click(50, 60);
   EXPECT_EQ(history->getUndoCount(), 4u);

   // A box from empty space over A and B (acquired in pick order); ctrl
   // toggles B off; shift adds C.
   dragWith(5, 5, 45, 25);
   EXPECT_EQ(acquired(), "SelB SelA");
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragNone);
   dragWith(25, 5, 45, 25, kCtrl);
   EXPECT_EQ(acquired(), "SelA");
   dragWith(55, 35, 75, 55, kSelectShift);
   EXPECT_EQ(acquired(), "SelA SelC");
   // Shift and ctrl together add and never release.
   dragWith(5, 5, 75, 55, kSelectShift | kCtrl);
   EXPECT_EQ(acquired(), "SelA SelC SelB");
   EXPECT_EQ(history->getUndoCount(), 8u);

   // Undo walks the selections back, redo forward again.
   eval("LbEdit.undo();");
   EXPECT_EQ(acquired(), "SelA SelC");
   eval("LbEdit.undo(); LbEdit.undo();");
   EXPECT_EQ(acquired(), "SelB SelA");
   eval("LbEdit.redo();");
   EXPECT_EQ(acquired(), "SelA");

   // Without recorded selections, selecting adds no step.
   eval("SelTool.setUndoSelections(false);");
   const U32 count = history->getUndoCount();
   click(35, 15);
   EXPECT_EQ(acquired(), "SelB");
   EXPECT_EQ(history->getUndoCount(), count);
   // Undoing every step leaves nothing acquired and the scene as saved.
   while (history->getUndoCount() > 0)
      eval("LbEdit.undo();");
   EXPECT_EQ(acquired(), "");
   EXPECT_EQ(save("selSelectUndone.cs"), before);
}

TEST_F(SelectionToolTest, FullContainAndTheOnePixelDrag)
{
   box("SelFa", 10, 10, 20, 20);
   box("SelFb", 30, 10, 40, 20);
   eval("SelTool.setFullContainSelect(1);");
   EXPECT_TRUE(sel->getFullContainSelect());
   // A's left edge lies on the box's edge: only B is wholly inside.
   dragWith(10, 9, 41, 21);
   EXPECT_EQ(acquired(), "SelFb");
   dragWith(9.5f, 9.5f, 41, 21);
   EXPECT_EQ(acquired(), "SelFb SelFa");
   eval("SelTool.setFullContainSelect(0);");
   dragWith(19, 19, 31, 21);
   EXPECT_EQ(acquired(), "SelFb SelFa");

   // One pixel (a diagonal of exactly 1) stays a click; two make a box.
   const Point2I p = at(50, 50);
   moveTo(p);
   press();
   moveTo(Point2I(p.x + 1, p.y));
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragNone);
   moveTo(Point2I(p.x + 2, p.y));
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragBoxSelect);
   EXPECT_EQ(sel->getSelectionRect(), RectI(p.x, p.y, 2, 0));
   release();
   EXPECT_EQ(acquired(), "");
}

TEST_F(SelectionToolTest, StackedClicksCycleAndDoubleClicksCallTheSceneEdit)
{
   box("SelS1", 10, 10, 30, 30);
   box("SelS2", 12, 12, 28, 28);
   box("SelS3", 14, 14, 26, 26);
   classCallbacks("SelDoubleClicks", "function LevelBuilderSceneEdit::onObjectDoubleClicked(%this, %id)"
                  "{ $selDouble = $selDouble @ %id.getName() @ \";\"; }");
   eval("$selDouble = \"\"; SelTool.setUndoSelections(true);");
   click(20, 20);
   const std::string first = acquired();
   ASSERT_FALSE(first.empty());
   // Hovering over the stack outlines the object a click would take next.
   moveTo(at(21, 21));
   ASSERT_NE(sel->getHoverObject(), nullptr);
   const std::string hover = sel->getHoverObject()->getName();
   EXPECT_NE(hover, first);
   // Each click takes the next object of the stack, wrapping at its end.
   std::vector<std::string> seen{first};
   for (int i = 0; i < 3; i++)
   {
      click(20, 20);
      seen.push_back(acquired());
   }
   EXPECT_EQ(seen[1], hover);
   EXPECT_NE(seen[1], seen[0]);
   EXPECT_NE(seen[2], seen[0]);
   EXPECT_NE(seen[2], seen[1]);
   EXPECT_EQ(seen[3], seen[0]);
   // Each click is one step: undo steps back through the stack.
   EXPECT_EQ(history->getUndoCount(), 4u);
   eval("LbEdit.undo();");
   EXPECT_EQ(acquired(), seen[2]);
   eval("LbEdit.undo(); LbEdit.undo();");
   EXPECT_EQ(acquired(), seen[0]);
   eval("LbEdit.redo();");
   EXPECT_EQ(acquired(), seen[1]);
   eval("SelTool.setUndoSelections(false);");

   // A double click on a lone acquired object calls the scene edit.
   box("SelLone", 60, 40, 70, 50);
   click(65, 45);
   moveWith(65, 45, 0);
   press(0, true);
   release();
   EXPECT_EQ(Con::readVariable("$selDouble"), std::string("SelLone;"));
   EXPECT_EQ(acquired(), "SelLone");
}

//-----------------------------------------------------------------------------
// Moving, scaling, rotating.

TEST_F(SelectionToolTest, ASnappedMoveIsOneStepAndItsUndoGivesTheSavedScene)
{
   k2dSceneObject* a = box("SelMa", 10, 10, 20, 20);
   k2dSceneObject* b = box("SelMb", 30, 10, 40, 20);
   acquire("SelMa SelMb");
   const std::string before = save("selMoveBefore.cs");
   // The set (10..40 by 10..20) held at (15, 15) and dropped at (20.5, 15.5):
   // its left edge comes within the threshold of x = 15 and snaps there.
   dragWith(15, 15, 20.5f, 15.5f);
   EXPECT_EQ(a->getPosition(), Point2F(20, 15));
   EXPECT_EQ(b->getPosition(), Point2F(40, 15));
   EXPECT_EQ(steps(), "Move Objects");
   auto* step = dynamic_cast<UndoMoveAction*>(history->getUndoAction(0));
   ASSERT_TRUE(step);
   EXPECT_EQ(step->getCount(), 2u);
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragMove);
   const std::string after = save("selMoveAfter.cs");
   EXPECT_NE(after, before);

   eval("LbEdit.undo();");
   EXPECT_EQ(save("selMoveUndone.cs"), before);
   eval("LbEdit.redo();");
   EXPECT_EQ(save("selMoveRedone.cs"), after);

   // A press and release on the set without moving adds no step.
   click(20, 15, kSelectShift);
   EXPECT_EQ(history->getUndoCount(), 1u);
}

TEST_F(SelectionToolTest, MountedOrPathedObjectsMoveOnlyWithTheirParent)
{
   k2dSceneObject* parent = box("SelParent", 10, 10, 20, 20);
   k2dSceneObject* child = box("SelChild", 30, 10, 40, 20);
   eval("SelChild.mount(SelParent, 0, 0, 0, false);");
   ASSERT_EQ(child->getMountParent(), parent);
   const Point2F childAt = child->getPosition();
   acquire("SelChild");
   dragWith(childAt.x, childAt.y, childAt.x + 12, childAt.y + 7);
   EXPECT_TRUE(sel->isMoveBlocked() || history->getUndoCount() == 0u);
   EXPECT_EQ(child->getPosition(), childAt);
   EXPECT_EQ(history->getUndoCount(), 0u);
   // The blocked state lasts while the button is held (its message is
   // drawn), and the release clears it.
   moveTo(at(childAt.x, childAt.y));
   press();
   moveTo(at(childAt.x + 6, childAt.y + 6));
   EXPECT_TRUE(sel->isMoveBlocked());
   frame();
   release();
   EXPECT_FALSE(sel->isMoveBlocked());

   // An object on a path stays on it unless its path moves with it.
   k2dPath* path = new k2dPath();
   ASSERT_TRUE(path->addToSim("SelTrack"));
   graph->addToScene(path);
   path->addNode(10, 50, 0, 10, -1);
   path->addNode(90, 50, 0, 10, -1);
   k2dSceneObject* walker = box("SelWalker", 60, 45, 70, 55);
   path->attachObject(walker, 10, 1, false, 0, -1, k2dPath::WRAP, 0, true);
   ASSERT_TRUE(walker->mAttachedPath.get());
   walker->updateSpatialConfig(true);
   eval("LbEdit.clearAcquisition();");
   acquire("SelWalker");
   const Point2F walkerAt = walker->getPosition();
   moveTo(at(walkerAt.x, walkerAt.y));
   press();
   moveTo(at(walkerAt.x + 8, walkerAt.y + 6));
   EXPECT_TRUE(sel->isMoveBlocked());
   release();
   EXPECT_EQ(walker->getPosition(), walkerAt);
   EXPECT_EQ(history->getUndoCount(), 0u);
}

TEST_F(SelectionToolTest, ScalingPastTheOppositeEdgeFlipsAndUndoRestoresTheFlip)
{
   k2dSceneObject* a = box("SelSc", 10, 10, 20, 20);
   acquire("SelSc");
   const std::string before = save("selScaleBefore.cs");
   // The right handle sits at window (39, 29): world (19.5, 14.5). Dragged
   // to x = 5 it crosses the left edge.
   dragWith(19.5f, 14.5f, 5, 14.5f);
   EXPECT_TRUE(a->getFlipX());
   EXPECT_FALSE(a->getFlipY());
   EXPECT_NEAR(a->getSize().x, 5.0f, 1e-4);
   EXPECT_NEAR(a->getSize().y, 10.0f, 1e-4);
   EXPECT_NEAR(a->getPosition().x, 7.5f, 1e-4);
   EXPECT_EQ(steps(), "Scale Objects");
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragNone);
   const std::string after = save("selScaleAfter.cs");
   eval("LbEdit.undo();");
   EXPECT_FALSE(a->getFlipX());
   EXPECT_EQ(save("selScaleUndone.cs"), before);
   eval("LbEdit.redo();");
   EXPECT_EQ(save("selScaleRedone.cs"), after);

   // Shift keeps the aspect: the bottom-right corner dragged right only.
   eval("LbEdit.undo();");
   const Point2F corner(19.5f, 19.5f);
   dragWith(corner.x, corner.y, 30, corner.y, kSelectShift);
   EXPECT_NEAR(a->getSize().x / a->getSize().y, 1.0f, 1e-3);
   EXPECT_GT(a->getSize().x, 10.0f);
}

TEST_F(SelectionToolTest, RotatedMembersForceUniformScaling)
{
   struct Case
   {
      F32 rotation;
      bool uniform;
   };
   const Case cases[] = {{45.0f, true}, {90.0f, false}, {270.0f, false}, {0.0f, false}};
   for (const Case& c : cases)
   {
      eval("if (isObject(SelRot)) SelRot.delete();");
      k2dSceneObject* o = box("SelRot", 10, 10, 20, 20);
      o->setRotation(c.rotation);
      o->updateSpatialConfig(true);
      acquire("SelRot");
      const RectI r = window->getObjectWindowRect(o);
      // The right-middle handle of the set's area.
      const Point2I handle = window->localToScreen(Point2I(r.point.x + r.extent.x - 1, r.point.y + (r.extent.y - 1) / 2));
      moveTo(handle);
      press();
      moveTo(Point2I(handle.x + 10, handle.y));
      EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragScale) << c.rotation;
      EXPECT_EQ(sel->isScalingUniformly(), c.uniform) << c.rotation;
      frame();
      release();
      eval("LbEdit.clearAcquisition();");
   }
}

TEST_F(SelectionToolTest, AnAltDragOnAHandleRotatesBySnappedStepsAsOneStep)
{
   k2dSceneObject* a = box("SelRa", 10, 10, 20, 20);
   k2dSceneObject* b = box("SelRb", 30, 10, 40, 20);
   edit->setRotationSnap(true);
   edit->setRotationSnapAngle(15.0f);
   edit->setRotationSnapThreshold(8.0f);
   acquire("SelRa SelRb");
   const std::string before = save("selRotBefore.cs");
   // The top-right handle of the set's area: window (79, 20), world (39.5, 10).
   dragWith(39.5f, 10, 46, 31, kAlt, 6);
   const F32 r = a->getRotation();
   EXPECT_GT(std::fabs(r), 1.0f);
   EXPECT_NEAR(std::fmod(std::fabs(r) + 0.01f, 15.0f), 0.01f, 0.05f) << r;
   EXPECT_NEAR(b->getRotation(), r, 1e-3);
   EXPECT_EQ(steps(), "Rotate Objects");
   const std::string after = save("selRotAfter.cs");
   eval("LbEdit.undo();");
   EXPECT_EQ(save("selRotUndone.cs"), before);
   eval("LbEdit.redo();");
   EXPECT_EQ(save("selRotRedone.cs"), after);
}

//-----------------------------------------------------------------------------
// Keys.

TEST_F(SelectionToolTest, AnArrowPressItsRepeatsAndReleaseAreOneStep)
{
   k2dSceneObject* a = box("SelKa", 10, 10, 20, 20);
   click(50, 60);   // the window takes the keys
   acquire("SelKa");
   const std::string before = save("selKeyBefore.cs");
   key(KEY_RIGHT, SI_MAKE);
   for (int i = 0; i < 4; i++)
      key(KEY_RIGHT, SI_REPEAT);
   EXPECT_EQ(history->getUndoCount(), 0u);
   key(KEY_RIGHT, SI_BREAK);
   EXPECT_EQ(a->getPosition(), Point2F(20, 15));
   EXPECT_EQ(steps(), "Nudge Objects");
   // Shift moves ten units.
   key(KEY_UP, SI_MAKE, kSelectShift);
   key(KEY_UP, SI_BREAK, kSelectShift);
   EXPECT_EQ(a->getPosition(), Point2F(20, 5));
   EXPECT_EQ(history->getUndoCount(), 2u);
   eval("LbEdit.undo(); LbEdit.undo();");
   EXPECT_EQ(save("selKeyUndone.cs"), before);

   // With nothing acquired an arrow changes nothing and adds no step; other
   // keys add none either.
   eval("LbEdit.clearAcquisition();");
   key(KEY_LEFT, SI_MAKE);
   key(KEY_LEFT, SI_BREAK);
   key(KEY_A, SI_MAKE);
   key(KEY_A, SI_BREAK);
   EXPECT_EQ(history->getUndoCount(), 0u);
   EXPECT_EQ(history->getRedoCount(), 2u);

   // Delete records the scene edit's own step.
   acquire("SelKa");
   key(KEY_DELETE, SI_MAKE);
   key(KEY_DELETE, SI_BREAK);
   EXPECT_EQ(steps(), "Delete Objects");
   EXPECT_TRUE(edit->isInRecycleBin(a));
   eval("LbEdit.undo();");
   EXPECT_EQ(save("selKeyBack.cs"), before);
}

//-----------------------------------------------------------------------------
// Deleted objects and scripts in callbacks.

TEST_F(SelectionToolTest, DeletedObjectsLeaveTheirStepsAndEmptyStepsLeaveTheHistory)
{
   box("SelDa", 10, 10, 20, 20);
   box("SelDb", 30, 10, 40, 20);
   k2dSceneObject* c = box("SelDc", 60, 10, 70, 20);
   acquire("SelDa SelDb");
   dragWith(15, 15, 15, 30);
   ASSERT_EQ(steps(), "Move Objects");
   auto* step = dynamic_cast<UndoMoveAction*>(history->getUndoAction(0));
   ASSERT_TRUE(step);
   ASSERT_EQ(step->getCount(), 2u);
   eval("SelDa.delete();");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(step->getCount(), 1u);
   EXPECT_EQ(step->getObject(0)->getName(), std::string("SelDb"));
   eval("LbEdit.undo(); LbEdit.redo();");
   eval("SelDb.delete();");
   EXPECT_EQ(history->getUndoCount(), 0u);

   // An object deleted by script in the middle of a drag leaves the pending
   // step; the release records the others.
   k2dSceneObject* d = box("SelDd", 60, 30, 70, 40);
   acquire("SelDc SelDd");
   const Point2F dAt = d->getPosition();
   moveTo(at(65, 15));
   press();
   moveTo(at(65, 20));
   ASSERT_NE(sel->getPendingAction(), nullptr);
   eval("SelDc.delete();");
   moveTo(at(65, 25));
   release();
   ASSERT_EQ(steps(), "Move Objects");
   EXPECT_EQ(dynamic_cast<UndoMoveAction*>(history->getUndoAction(0))->getCount(), 1u);
   eval("LbEdit.undo();");
   EXPECT_EQ(d->getPosition(), dAt);
   (void)c;
}

TEST_F(SelectionToolTest, ScriptsDeletingObjectsTheToolOrTheSceneEditFromCallbacks)
{
   box("SelCa", 10, 10, 20, 20);
   box("SelCb", 30, 10, 40, 20);
   // An acquisition callback that deletes the object it was told of (B is
   // picked, so acquired, first).
   classCallbacks("SelDeleteOnAcquire", "function LevelBuilderSceneEdit::onAcquireObject(%this, %o)"
                  "{ if (%o.getName() $= \"SelCb\") %o.delete(); }");
   eval("SelTool.setUndoSelections(true);");
   dragWith(5, 5, 45, 25);
   EXPECT_FALSE(Sim::findObject("SelCb"));
   EXPECT_EQ(acquired(), "SelCa");
   // The step holds A only; undo and redo run.
   eval("LbEdit.undo(); LbEdit.redo();");
   EXPECT_EQ(acquired(), "SelCa");

   // Moving raises onObjectSpatialChanged: a script deleting the moved
   // object there, then one deleting the tool.
   classCallbacks("SelDeleteOnMove", "function LevelBuilderSceneEdit::onObjectSpatialChanged(%this, %o)"
                  "{ if (isObject(SelCa)) SelCa.delete(); else if (isObject(SelTool)) SelTool.delete(); }");
   dragWith(15, 15, 15, 30);
   EXPECT_FALSE(Sim::findObject("SelCa"));
   box("SelCc", 60, 10, 70, 20);
   acquire("SelCc");
   dragWith(65, 15, 65, 30);
   EXPECT_FALSE(Sim::findObject("SelTool"));
   // Events with the tool gone go nowhere.
   click(65, 30);
   key(KEY_RIGHT, SI_MAKE);
   key(KEY_RIGHT, SI_BREAK);
}

TEST_F(SelectionToolTest, TheOverlayOutlinesTheSelectionTheHoverAndTheBox)
{
   renderingAllowed = true;
   box("SelOa", 10, 10, 20, 20);
   box("SelOb", 40, 10, 50, 20);
   acquire("SelOa");
   moveTo(at(45, 15));   // over B: B is the hover object
   frame();
   // A's outline in the selection colour (white, alpha 200 over black).
   const Point2I aCorner = at(10, 10);
   const ColorI outline = canvasPixel(aCorner.x + 5, aCorner.y);
   EXPECT_GT(outline.red, 150);
   EXPECT_GT(outline.green, 150);
   // B's in the hover colour (grey).
   const Point2I bCorner = at(40, 10);
   const ColorI hover = canvasPixel(bCorner.x + 5, bCorner.y);
   EXPECT_GT(hover.red, 60);
   EXPECT_LT(hover.red, outline.red);
   // The box while dragging from empty space.
   moveTo(at(60, 40));
   press();
   moveTo(at(80, 60));
   frame();
   const ColorI edge = canvasPixel(at(70, 40).x, at(70, 40).y);
   EXPECT_GT(edge.red, 150);
   release();
}
