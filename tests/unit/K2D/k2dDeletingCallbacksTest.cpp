// Scripts that delete objects from inside the scene's own callbacks: a
// position or rotation target reached in a step or by a setter, a set moving
// its members, a mount, an overlap being separated, a world limit, several
// overlaps processed in one check. The object's work ends at once; nothing
// deleted is touched again (the sanitizer pass of the test command runs these).
#include "k2dTestUtil.h"

#include "console/simBase.h"

#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // One row of the table: a script that arms a callback, the frames to run, and the objects
   // expected gone or alive afterwards. Objects are identified by name and not by pointer, since a
   // pointer to an object deleted by its own callback could not be used again.
   struct DeletingCallbackCase
   {
      const char* what;
      // Builds the scene and sets the trigger; may delete at once.
      const char* script;
      // Frames of 1/60 s, so 60 runs one simulated second. Rows whose setter fires the callback
      // during the script still run one frame, which steps the scene once after the deletion.
      U32 steps;
      std::vector<const char*> gone;
      // Also serves as the cleanup list: whatever is named here, apart from the scene, is disposed
      // at the end of its case. It is empty for the row that deletes the scene itself.
      std::vector<const char*> alive;
   };

   // Looks the name up afresh on each call, so it can be asked about an object that has been
   // deleted.
   bool objectExists(const char* name)
   {
      return Sim::findObject(name) != nullptr;
   }
}

// Runs each row in a fresh DelScene and compares what exists afterwards with the row's two lists.
// Only the setPosition row assigns $DelAfter, after its object was deleted inside the setter.
// Reading "0" after the loop therefore shows both that the object was gone at once and that the
// calling script ran on to its next statement.
TEST_F(SceneFixture, K2DCallbacksThatDeleteTheirObjects)
{
   // Every case's scene is DelScene; objects are 10 x 10 unless sized.
   Con::evalString("function delObject(%name, %x, %y) {"
                   "  return new k2dSceneObject(%name) { scenegraph = DelScene; Position = %x SPC %y; }; }");
   // Callbacks are found through the object's name, and script functions stay defined from one row
   // to the next, so each row needs object names of its own. The separation rows rely on sizes: a
   // 10 wide object at x 8 overlaps the wall at 0 by 2, and as the wall is immovable the object is
   // pushed to x 10, its target. In the wedge row, objects at -8 and 8 both overlap the one at 0,
   // giving two overlaps in one check.
   const DeletingCallbackCase cases[] = {
      {"a position target reached in a step",
       "function PosStep::onPositionTarget(%this) { %this.delete(); }"
       "delObject(PosStep, 0, 0).moveTo(\"30 0\", 60, true, true);",
       60, {"PosStep"}, {"DelScene"}},
      {"a rotation target reached in a step",
       "function RotStep::onRotationTarget(%this) { %this.delete(); }"
       "delObject(RotStep, 0, 0).rotateTo(90, 180, true, true);",
       60, {"RotStep"}, {"DelScene"}},
      {"a position target reached by setPosition",
       "function PosSet::onPositionTarget(%this) { %this.delete(); }"
       "delObject(PosSet, 0, 0).setPositionTarget(\"30 0\", true, true);"
       "PosSet.setPosition(\"30 0\"); $DelAfter = isObject(PosSet);",
       1, {"PosSet"}, {"DelScene"}},
      {"a rotation target reached by setRotation",
       "function RotSet::onRotationTarget(%this) { %this.delete(); }"
       "delObject(RotSet, 0, 0).setRotationTarget(45, true, true);"
       "RotSet.setRotation(45);",
       1, {"RotSet"}, {"DelScene"}},
      {"a position target reached through the Position field",
       "function PosField::onPositionTarget(%this) { %this.delete(); }"
       "delObject(PosField, 0, 0).setPositionTarget(\"30 0\", true, true);"
       "PosField.Position = \"30 0\";",
       1, {"PosField"}, {"DelScene"}},
      {"a rotation target reached by setArea",
       "function AreaSet::onRotationTarget(%this) { %this.delete(); }"
       "delObject(AreaSet, 0, 0).setRotation(30); AreaSet.setRotationTarget(0, true, true);"
       "AreaSet.setArea(\"0 0 10 10\");",
       1, {"AreaSet"}, {"DelScene"}},
      {"a set moving its members, the script deleting them and the set",
       "function SetA::onPositionTarget(%this) { SetB.delete(); SetOfTwo.delete(); %this.delete(); }"
       "delObject(SetA, 0, 0).setPositionTarget(\"30 0\", true, true); delObject(SetB, 20, 0);"
       "new k2dSceneObjectSet(SetOfTwo); SetOfTwo.add(SetA, SetB); SetOfTwo.setPositionX(40);",
       1, {"SetA", "SetB", "SetOfTwo"}, {"DelScene"}},
      {"a set turning its members",
       "function TurnA::onRotationTarget(%this) { TurnSet.delete(); %this.delete(); }"
       "delObject(TurnA, 0, 0).setRotationTarget(90, true, true); delObject(TurnB, 20, 0);"
       "new k2dSceneObjectSet(TurnSet); TurnSet.add(TurnA, TurnB); TurnSet.setRotation(90);",
       1, {"TurnA", "TurnSet"}, {"TurnB", "DelScene"}},
      {"a mount sending the object to its link point",
       "function MountSend::onPositionTarget(%this) { MountHost.delete(); %this.delete(); }"
       "delObject(MountHost, 0, 0); delObject(MountSend, 50, 0).setPositionTarget(\"0 0\", true, true);"
       "MountSend.mount(MountHost, \"0 0\", 0, true, true);",
       1, {"MountSend", "MountHost"}, {"DelScene"}},
      {"a mount followed in a step",
       "function MountFollow::onPositionTarget(%this) { MountParent.delete(); %this.delete(); }"
       "delObject(MountParent, 0, 0); delObject(MountFollow, 50, 0);"
       "MountFollow.mount(MountParent, \"0 0\", 0, true, false);"
       "MountFollow.setPositionTarget(\"0 0\", true, true);",
       5, {"MountFollow", "MountParent"}, {"DelScene"}},
      {"an overlap separated into a target, the script deleting both",
       "function Pushed::onPositionTarget(%this) { PushWall.delete(); %this.delete(); }"
       "new k2dSceneObject(PushWall) { scenegraph = DelScene; Immovable = true; CollisionActiveReceive = true; };"
       "new k2dSceneObject(Pushed) { scenegraph = DelScene; Position = \"8 0\"; CollisionActiveSend = true; };"
       "Pushed.setPositionTarget(\"10 0\", true, true, false, 0.5);",
       5, {"Pushed", "PushWall"}, {"DelScene"}},
      {"an overlap separated into a target, the script deleting the other",
       "function WallPusher::onPositionTarget(%this) { ShovedWall.delete(); }"
       "new k2dSceneObject(ShovedWall) { scenegraph = DelScene; Immovable = true; CollisionActiveReceive = true; };"
       "new k2dSceneObject(WallPusher) { scenegraph = DelScene; Position = \"8 0\"; CollisionActiveSend = true;"
       "  LinearVelocity = \"0 5\"; };"
       "WallPusher.setPositionTarget(\"10 0\", true, true, false, 0.5);",
       5, {"ShovedWall"}, {"WallPusher", "DelScene"}},
      {"two overlaps in one check, the first's script deleting the second and itself",
       "function Wedged::onCollision(%this, %other) { if (isObject(WedgeB)) WedgeB.delete(); %this.delete(); }"
       "new k2dSceneObject(WedgeA) { scenegraph = DelScene; Position = \"-8 0\"; CollisionActiveReceive = true; };"
       "new k2dSceneObject(WedgeB) { scenegraph = DelScene; Position = \"8 0\"; CollisionActiveReceive = true; };"
       "new k2dSceneObject(Wedged) { scenegraph = DelScene; CollisionActiveSend = true; CollisionCallback = true; };",
       5, {"Wedged", "WedgeB"}, {"WedgeA", "DelScene"}},
      {"a world limit",
       "function Limited::onWorldLimit(%this) { %this.delete(); }"
       "delObject(Limited, 0, 0).setWorldLimit(BOUNCE, -20, -20, 20, 20, true);"
       "Limited.setLinearVelocity(\"100 0\");",
       30, {"Limited"}, {"DelScene"}},
      {"a target reached in a step, the script deleting the scene",
       "function SceneEnd::onPositionTarget(%this) { DelScene.delete(); }"
       "delObject(SceneEnd, 0, 0).moveTo(\"30 0\", 60, true, true); delObject(SceneOther, 100, 0);",
       60, {"SceneEnd", "SceneOther", "DelScene"}, {}},
      {"a target reached in a step, the script asking for a safe delete",
       "function SafeEnd::onPositionTarget(%this) { %this.safeDelete(); }"
       "delObject(SafeEnd, 0, 0).moveTo(\"30 0\", 60, true, true);",
       60, {"SafeEnd"}, {"DelScene"}},
   };
   for (const DeletingCallbackCase& c : cases)
   {
      SCOPED_TRACE(c.what);
      // Must come before the row's script, whose objects name DelScene in their scenegraph field.
      Con::evalString("new k2dSceneGraph(DelScene);");
      // In the setter and immediate mount rows the callback fires inside this call, so their
      // objects are gone before the first frame.
      Con::evalString(c.script);
      // The scene is looked up again for each frame because a callback may delete it. Once it is
      // gone the lookup gives null, the cast stays null, and the remaining frames do nothing.
      for (U32 step = 0; step < c.steps; step++)
         if (k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("DelScene")))
            graph->processFrame(1.0f / 60.0f);
      for (const char* name : c.gone)
         EXPECT_FALSE(objectExists(name)) << name;
      for (const char* name : c.alive)
         EXPECT_TRUE(objectExists(name)) << name;
      // Survivors are disposed before their scene, each looked up by name so that one already
      // missing after a failed expectation is skipped. The name is wrapped in std::string because
      // comparing a const char* with a literal would compare addresses.
      for (const char* name : c.alive)
         if (SimObject* object = Sim::findObject(name))
            if (std::string(name) != "DelScene")
               object->dispose();
      // The scene goes last and frees the name DelScene for the next row. The lookup gives null
      // when the row's script deleted the scene.
      if (SimObject* scene = Sim::findObject("DelScene"))
         scene->dispose();
   }
   // The script that deleted its object through setPosition went on.
   EXPECT_EQ(std::string(Con::readVariable("$DelAfter")), "0");
}
