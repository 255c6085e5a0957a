// The mount tool in a level-builder window on an offscreen canvas, driven
// by mouse input: the snapping preview (nearest link point within reach,
// path nodes, centres, shift), a click that mounts, attaches to a path or
// moves, each one step whose undo puts the object back, dismounting by
// script, refused mounts, edits ended without a click, and scripts that
// delete the tool or the objects from their callbacks.
#include "levelBuilderFixture.h"

#include "K2D/k2dPath.h"
#include "K2D/levelBuilder/levelBuilderMountActions.h"
#include "K2D/levelBuilder/levelBuilderMountTool.h"

using namespace lbtest;

namespace
{
   class MountToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         eval("$mtFinished = \"\"; new LevelBuilderMountTool(MtMountTool);"
              "LbEdit.addTool(MtMountTool, true); LbEdit.setActiveTool(MtMountTool);");
         mt = dynamic_cast<LevelBuilderMountTool*>(Sim::findObject("MtMountTool"));
         ASSERT_TRUE(mt);
         ASSERT_EQ(edit->getActiveTool(), mt);
         history = edit->getUndoManager();
         // The edited object: a 4 x 4 box at (82, 62).
         moved = box("MtMoved", 80, 60, 84, 64);
      }

      // The mouse moved to a world point (with modifier keys held).
      void hover(F32 x, F32 y, U8 modifiers = 0)
      {
         MouseMoveEventData m;
         const Point2I p = at(x, y);
         m.x = p.x;
         m.y = p.y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }
      void click(F32 x, F32 y, U16 code = KEY_BUTTON0)
      {
         hover(x, y);
         button(code, SI_MAKE);
         button(code, SI_BREAK);
      }
      void editMoved()
      {
         eval("MtMountTool.editObject(MtMoved);");
         ASSERT_EQ(mt->getEditedObject(), moved);
      }
      std::string lastStep() const { return history->getNextUndoName(); }

      LevelBuilderMountTool* mt = nullptr;
      UndoManager* history = nullptr;
      k2dSceneObject* moved = nullptr;
   };

   std::string joined(const contest::CapturedOutput& out)
   {
      std::string text;
      for (const std::string& line : out.texts())
         text += line + "\n";
      return text;
   }

   struct MountSnapCase
   {
      const char* what;
      F32 cursorX, cursorY;
      std::vector<Point2F> links;   // world positions of the target's link points
      U8 modifiers;
      F32 expectX, expectY;
   };
}

TEST_F(MountToolTest, PreviewSnapsToTheNearestMountPointWithinReach)
{
   ASSERT_NO_FATAL_FAILURE(editMoved());
   EXPECT_FLOAT_EQ(moved->getBlendColour().alpha, 0.5f);
   // The target: a 20 x 20 box centred on (30, 30), so a link point's world
   // position is the centre plus ten times its offset.
   const std::vector<MountSnapCase> cases = {
      {"nearer of two", 26, 30, {{24, 30}, {27, 30}}, 0, 27, 30},
      {"nearer first", 26, 30, {{27, 30}, {24, 30}}, 0, 27, 30},
      {"3 away is out of reach", 26, 30, {{26, 33}}, 0, 26, 30},
      {"2.4 away is in reach", 26, 30, {{26, 32.4f}}, 0, 26, 32.4f},
      {"linked object's centre is not a mount point", 29, 30, {{26, 37}}, 0, 29, 30},
      {"unlinked object's centre is", 29, 30, {}, 0, 30, 30},
      {"left shift follows the cursor", 26, 30, {{27, 30}}, SI_LSHIFT, 26, 30},
      {"right shift too", 29, 30, {}, SI_RSHIFT, 29, 30},
   };
   int n = 0;
   for (const MountSnapCase& c : cases)
   {
      const std::string name = "MtSnapTarget" + std::to_string(n++);
      k2dSceneObject* target = box(name.c_str(), 20, 20, 40, 40);
      for (const Point2F& p : c.links)
         target->addLinkPoint(k2dVector((p.x - 30) / 10, (p.y - 30) / 10));
      hover(c.cursorX, c.cursorY, c.modifiers);
      EXPECT_NEAR(moved->getPosition().x, c.expectX, 1e-4) << c.what;
      EXPECT_NEAR(moved->getPosition().y, c.expectY, 1e-4) << c.what;
      target->dispose();
   }
   // A node of a path under the cursor wins over a farther link point.
   eval("new k2dPath(MtSnapPath) { scenegraph = LbScene; }; MtSnapPath.addNode(\"20 20\");"
        "MtSnapPath.addNode(\"60 20\"); MtSnapPath.addNode(\"60 50\");");
   k2dSceneObject* target = box("MtSnapLinked", 15, 15, 25, 25);
   target->addLinkPoint(k2dVector(-0.3f, 0));   // (18.5, 20): 2.2 from the cursor
   hover(20.5f, 21);
   EXPECT_NEAR(moved->getPosition().x, 20, 1e-4);
   EXPECT_NEAR(moved->getPosition().y, 20, 1e-4);
   EXPECT_EQ(history->getUndoCount(), 0u);
}

TEST_F(MountToolTest, ClickMountsOntoTheLinkPointAndUndoPutsTheObjectBack)
{
   k2dSceneObject* parent = box("MtParent", 20, 20, 40, 40);
   const S32 link = parent->addLinkPoint(k2dVector(0.5f, 0));
   ASSERT_NO_FATAL_FAILURE(editMoved());
   classCallbacks("MtMountCallbacks", "function LevelBuilderMountTool::onFinishEdit(%this, %id)"
                                      "{ $mtFinished = $mtFinished @ %id @ \" \"; }");
   click(34, 30);
   EXPECT_EQ(moved->getMountParent(), parent);
   EXPECT_NEAR(moved->getPosition().x, 35, 1e-4);
   EXPECT_NEAR(moved->getPosition().y, 30, 1e-4);
   EXPECT_EQ(mt->getEditedObject(), nullptr);
   EXPECT_FLOAT_EQ(moved->getBlendColour().alpha, 1.0f);
   EXPECT_EQ(eval("return $mtFinished;"), std::string(moved->getIdString()) + " ");
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(lastStep(), "Mount Object");
   auto* step = dynamic_cast<UndoMountAction*>(history->getUndoAction(0));
   ASSERT_TRUE(step);
   EXPECT_EQ(step->getChild(), moved);
   EXPECT_EQ(step->getMountParent(), parent);
   EXPECT_NEAR(step->getOffset().x, 0.5f, 1e-5);
   EXPECT_NEAR(step->getOffset().y, 0.0f, 1e-5);
   EXPECT_EQ(step->getPosition(), Point2F(82, 62));
   EXPECT_TRUE(step->getTrackRotation() && step->getSendToMount());
   EXPECT_FALSE(step->getOwnedByMount() || step->getInheritAttributes());
   EXPECT_EQ(step->getMountForce(), 0.0f);
   EXPECT_EQ(moved->mMountNodeId, link);

   edit->undo();
   EXPECT_EQ(moved->getMountParent(), nullptr);
   EXPECT_EQ(moved->getPosition(), Point2F(82, 62));
   edit->redo();
   EXPECT_EQ(moved->getMountParent(), parent);
   EXPECT_NEAR(moved->getPosition().x, 35, 1e-4);
   edit->undo();
   EXPECT_EQ(moved->getPosition(), Point2F(82, 62));

   // Without a link point in reach the object mounts where it is, on the
   // first object under the cursor however far from its centre.
   ASSERT_NO_FATAL_FAILURE(editMoved());
   click(22, 38);
   EXPECT_EQ(moved->getMountParent(), parent);
   EXPECT_EQ(lastStep(), "Mount Object");
   auto* offStep = dynamic_cast<UndoMountAction*>(history->getUndoAction(history->getUndoCount() - 1));
   ASSERT_TRUE(offStep);
   EXPECT_NEAR(offStep->getOffset().x, -0.8f, 1e-5);
   EXPECT_NEAR(offStep->getOffset().y, 0.8f, 1e-5);
}

TEST_F(MountToolTest, FlippedTargetsGetTheOffsetAsTheirFlipShowsIt)
{
   k2dSceneObject* parent = box("MtFlipped", 20, 20, 40, 40);
   parent->setFlip(true, true);
   ASSERT_NO_FATAL_FAILURE(editMoved());
   click(24, 33);
   auto* step = dynamic_cast<UndoMountAction*>(history->getUndoAction(0));
   ASSERT_TRUE(step);
   EXPECT_NEAR(step->getOffset().x, 0.6f, 1e-5);
   EXPECT_NEAR(step->getOffset().y, -0.3f, 1e-5);
}

TEST_F(MountToolTest, ClickOnASnappedNodeAttachesToThePath)
{
   eval("new k2dPath(MtPath) { scenegraph = LbScene; }; MtPath.addNode(\"20 20\"); MtPath.addNode(\"60 20\");"
        "MtPath.addNode(\"60 50\"); MtPath.addNode(\"20 50\");");
   k2dPath* path = dynamic_cast<k2dPath*>(Sim::findObject("MtPath"));
   ASSERT_TRUE(path);

   // Over the path but no node in reach: only a move.
   ASSERT_NO_FATAL_FAILURE(editMoved());
   click(40, 35);
   EXPECT_EQ(path->findAttachedObject(moved), nullptr);
   EXPECT_EQ(lastStep(), "Move Object");
   EXPECT_EQ(moved->getPosition(), Point2F(40, 35));
   edit->undo();
   EXPECT_EQ(moved->getPosition(), Point2F(82, 62));

   // Next to node 2: attached from it towards node 1.
   ASSERT_NO_FATAL_FAILURE(editMoved());
   click(59, 48);
   k2dPathAttachment* record = path->findAttachedObject(moved);
   ASSERT_TRUE(record);
   EXPECT_EQ(record->startNode, 2);
   EXPECT_EQ(record->endNode, 1);
   EXPECT_EQ(record->speed, 10.0f);
   EXPECT_EQ(record->followMode, S32(k2dPath::WRAP));
   EXPECT_EQ(lastStep(), "Attach to Path");
   auto* step = dynamic_cast<UndoPathAttachAction*>(history->getUndoAction(history->getUndoCount() - 1));
   ASSERT_TRUE(step);
   EXPECT_EQ(step->getPath(), path);
   EXPECT_EQ(step->getStartNode(), 2);
   EXPECT_EQ(step->getEndNode(), 1);
   EXPECT_EQ(step->getDirection(), 1);
   EXPECT_TRUE(step->getOrient());
   EXPECT_EQ(step->getLoops(), -1);
   EXPECT_EQ(step->getPosition(), Point2F(82, 62));

   edit->undo();
   EXPECT_EQ(path->findAttachedObject(moved), nullptr);
   EXPECT_EQ(moved->getPosition(), Point2F(82, 62));
   edit->redo();
   ASSERT_TRUE(path->findAttachedObject(moved));
   EXPECT_EQ(moved->getPosition(), Point2F(60, 50));   // sent to the start node

   // Node 0: the end node is -1, the last node.
   edit->undo();
   ASSERT_NO_FATAL_FAILURE(editMoved());
   click(21, 21);
   ASSERT_TRUE(path->findAttachedObject(moved));
   EXPECT_EQ(path->findAttachedObject(moved)->endNode, -1);
}

TEST_F(MountToolTest, DismountMovesAsideAndUndoMountsAgain)
{
   k2dSceneObject* parent = box("MtDismountParent", 20, 20, 40, 40);
   eval("new k2dPath(MtDismountPath) { scenegraph = LbScene; }; MtDismountPath.addNode(\"50 10\");"
        "MtDismountPath.addNode(\"70 10\");");
   k2dPath* path = dynamic_cast<k2dPath*>(Sim::findObject("MtDismountPath"));
   ASSERT_TRUE(moved->mount(parent, k2dVector(0.5f, -0.5f), 2.0f, false, true, true, false) >= 0);
   EXPECT_EQ(moved->getPosition(), Point2F(35, 25));

   eval("MtMountTool.dismountObject(LbEdit, MtMoved);");
   EXPECT_EQ(moved->getMountParent(), nullptr);
   EXPECT_EQ(moved->getPosition(), Point2F(45, 35));
   ASSERT_EQ(lastStep(), "Dismount Object");
   auto* step = dynamic_cast<UndoDismountAction*>(history->getUndoAction(0));
   ASSERT_TRUE(step);
   EXPECT_EQ(step->getPosition(), Point2F(45, 35));
   EXPECT_EQ(step->getMountForce(), 2.0f);
   EXPECT_FALSE(step->getTrackRotation());
   EXPECT_TRUE(step->getOwnedByMount());
   EXPECT_TRUE(step->getSendToMount());
   edit->undo();
   EXPECT_EQ(moved->getMountParent(), parent);
   EXPECT_EQ(moved->getPosition(), Point2F(35, 25));   // at the recorded offset again
   edit->redo();
   EXPECT_EQ(moved->getPosition(), Point2F(45, 35));

   // Off a path, with the path's settings kept for the undo.
   path->attachObject(moved, 4.0f, -1, false, 1, 0, k2dPath::REVERSE, 3, true);
   eval("MtMountTool.dismountObject(LbEdit, MtMoved);");
   EXPECT_EQ(path->findAttachedObject(moved), nullptr);
   EXPECT_EQ(moved->getPosition(), Point2F(80, 20));
   ASSERT_EQ(lastStep(), "Detach From Path");
   auto* detach = dynamic_cast<UndoPathDetachAction*>(history->getUndoAction(history->getUndoCount() - 1));
   ASSERT_TRUE(detach);
   EXPECT_EQ(detach->getSpeed(), 4.0f);
   EXPECT_EQ(detach->getDirection(), -1);
   EXPECT_EQ(detach->getStartNode(), 1);
   EXPECT_EQ(detach->getFollowMode(), S32(k2dPath::REVERSE));
   EXPECT_EQ(detach->getLoops(), 3);
   edit->undo();
   k2dPathAttachment* record = path->findAttachedObject(moved);
   ASSERT_TRUE(record);
   EXPECT_EQ(record->speed, 4.0f);
   EXPECT_EQ(record->maxLoops, 3);

   // Neither mounted nor on a path, or names that find nothing: no step,
   // no message.
   path->detachObject(moved);
   const U32 steps = history->getUndoCount();
   contest::CapturedOutput out;
   eval("MtMountTool.dismountObject(LbEdit, MtMoved); MtMountTool.dismountObject(MtNoEdit, MtMoved);"
        "MtMountTool.dismountObject(LbEdit, MtNoObject);");
   EXPECT_EQ(history->getUndoCount(), steps);
   EXPECT_TRUE(out.texts().empty()) << joined(out);
}

TEST_F(MountToolTest, RefusedMountsAndEditsEndedWithoutAClickRecordOnlyTheMove)
{
   // The target rides on the edited object: mounting onto it is refused.
   k2dSceneObject* rider = box("MtRider", 20, 20, 40, 40);
   ASSERT_TRUE(rider->mount(moved, k2dVector(0, 0), 0.0f, false, false, false, false) >= 0);
   ASSERT_NO_FATAL_FAILURE(editMoved());
   contest::CapturedOutput out;
   click(30, 30);
   EXPECT_NE(joined(out).find("Cannot mount to object that's mounted to me"), std::string::npos) << joined(out);
   EXPECT_EQ(moved->getMountParent(), nullptr);
   ASSERT_EQ(history->getUndoCount(), 1u);
   EXPECT_EQ(lastStep(), "Move Object");
   EXPECT_EQ(mt->getEditedObject(), nullptr);
   edit->undo();
   EXPECT_EQ(moved->getPosition(), Point2F(82, 62));
   rider->dismount();

   // A right-button press ends the edit: the alpha comes back, the object
   // stays where the mouse put it, and that move is a step.
   moved->setBlendColour(ColorF(1, 1, 1, 0.8f));
   ASSERT_NO_FATAL_FAILURE(editMoved());
   hover(70, 10);
   button(KEY_BUTTON0 + 1, SI_MAKE);
   button(KEY_BUTTON0 + 1, SI_BREAK);
   EXPECT_EQ(mt->getEditedObject(), nullptr);
   EXPECT_FLOAT_EQ(moved->getBlendColour().alpha, 0.8f);
   EXPECT_EQ(moved->getPosition(), Point2F(70, 10));
   EXPECT_EQ(lastStep(), "Move Object");
   edit->undo();
   EXPECT_EQ(moved->getPosition(), Point2F(82, 62));

   // "finishEdit" and deactivation the same; an edit that did not move the
   // object records nothing.
   const U32 steps = history->getUndoCount();
   ASSERT_NO_FATAL_FAILURE(editMoved());
   eval("MtMountTool.finishEdit();");
   EXPECT_EQ(history->getUndoCount(), steps);
   ASSERT_NO_FATAL_FAILURE(editMoved());
   hover(12, 50);
   edit->removeTool(mt);
   EXPECT_EQ(mt->getEditedObject(), nullptr);
   EXPECT_EQ(history->getUndoCount(), steps + 1);
   EXPECT_EQ(lastStep(), "Move Object");
}

TEST_F(MountToolTest, ActivationShowsLinkPointsAndAcquisitionStartsEdits)
{
   EXPECT_EQ(mt->getToolName(), std::string("Mount Tool"));
   EXPECT_EQ(mt->mHandleSize, 8);
   EXPECT_TRUE(graph->getDebugMask() & 0x04);
   EXPECT_EQ(mt->getEditWindow(), window);

   // Acquiring starts an edit; a second acquisition keeps the first edit
   // (the tool is the active tool, not the window's override).
   k2dSceneObject* other = box("MtOther", 50, 10, 54, 14);
   edit->acquireObject(moved);
   EXPECT_EQ(mt->getEditedObject(), moved);
   edit->acquireObject(other);
   EXPECT_EQ(mt->getEditedObject(), moved);
   // Releasing the edited object ends its edit.
   edit->clearAcquisition(moved);
   EXPECT_EQ(mt->getEditedObject(), nullptr);
   EXPECT_FLOAT_EQ(moved->getBlendColour().alpha, 1.0f);

   contest::CapturedOutput out;
   eval("MtMountTool.editObject(LbEdit); MtMountTool.editObject(MtNothing);");
   EXPECT_EQ(joined(out), "Invalid object past to LevelBuilderMountTool::editObject\n"
                          "Invalid object past to LevelBuilderMountTool::editObject\n");
   EXPECT_EQ(mt->getEditedObject(), nullptr);

   eval("LbEdit.removeTool(MtMountTool);");
   EXPECT_FALSE(graph->getDebugMask() & 0x04);
   EXPECT_EQ(mt->getEditWindow(), nullptr);
}

TEST_F(MountToolTest, ScriptsDeletingTheToolOrTheObjectsMidEdit)
{
   k2dSceneObject* parent = box("MtDoomedParent", 20, 20, 40, 40);
   SimObjectPtr<k2dSceneObject> parentRef(parent);
   // The scene edit's change notice deletes the parent as the mount is
   // announced: the step goes with it, nothing is left dangling.
   classCallbacks("MtDeleteCallbacks",
                  "function LevelBuilderSceneEdit::onObjectChanged(%this, %id)"
                  "{ if (%id == MtDoomedParent.getId()) MtDoomedParent.delete(); }"
                  "function LevelBuilderMountTool::onFinishEdit(%this, %id) { %this.delete(); }");
   ASSERT_NO_FATAL_FAILURE(editMoved());
   SimObjectPtr<LevelBuilderMountTool> toolRef(mt);
   click(30, 30);
   EXPECT_FALSE(parentRef);
   EXPECT_FALSE(toolRef);
   EXPECT_EQ(moved->getMountParent(), nullptr);
   EXPECT_EQ(history->getUndoCount(), 0u);
   edit->undo();
   edit->redo();

   // A step whose object a script deletes leaves the history.
   auto* step = new UndoMountMoveAction(edit, moved, Point2F(1, 2), Point2F(3, 4));
   step->addToManager(history);
   ASSERT_EQ(history->getUndoCount(), 1u);
   eval("MtMoved.delete();");
   EXPECT_EQ(history->getUndoCount(), 0u);
}
