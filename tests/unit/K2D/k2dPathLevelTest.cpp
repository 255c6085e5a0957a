// Paths in script and in level scripts: the script methods with their
// argument forms, the node and object rows written with a scene and the
// rebuild after the level has made every object.
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"
#include "K2D/k2dPath.h"
#include "console/simBase.h"
#include "core/stringTable.h"

#include <string>

using k2dtest::SceneFixture;

namespace
{
   // Members are built in declared order and destroyed in reverse, so the resource manager is gone
   // before the temporary directory is.
   struct PathLevel : SceneFixture
   {
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;
   };

   // An unknown name and an object of another class both give nullptr, so callers test the result
   // before using it. The reload test also relies on this to show that a deleted path is gone.
   template <class T>
   T* findAs(const char* name)
   {
      return dynamic_cast<T*>(Sim::lookupObject(name));
   }

   // A field that has been consumed reads as an empty string, not null; the checks after the
   // rebuild compare against exactly that.
   const char* pathField(SimObject* object, const char* name)
   {
      return object->getFieldText(gStringTable->intern(name), nullptr);
   }
}

TEST_F(PathLevel, K2DPathScriptMethods)
{
   contest::CapturedOutput out;
   // The rider starts at (300, 300), well away from every node used below, so a move to a start
   // node cannot be mistaken for its old place.
   Con::evalString("new k2dSceneGraph(ScriptGraph);"
                   "new k2dPath(ScriptPath) { scenegraph = ScriptGraph; };"
                   "new k2dSceneObject(ScriptRider) { scenegraph = ScriptGraph; Position = \"300 300\"; };");
   k2dPath* path = findAs<k2dPath>("ScriptPath");
   ASSERT_NE(path, nullptr);
   // Position text, location, then weight and rotation (in that order).
   EXPECT_EQ(contest::eval("return ScriptPath.addNode(\"10 20\", -1, 5, 90);"), "1");
   EXPECT_EQ(path->getNode(0).x, 10.0f);
   EXPECT_EQ(path->getNode(0).y, 20.0f);
   EXPECT_EQ(path->getNode(0).weight, 5.0f);
   EXPECT_EQ(path->getNode(0).rotation, 90.0f);
   // Defaults: appended, weight 10, rotation 0; a short position is (0, 0).
   EXPECT_EQ(contest::eval("return ScriptPath.addNode(\"40 20\");"), "2");
   EXPECT_EQ(path->getNode(1).weight, 10.0f);
   EXPECT_EQ(path->getNode(1).rotation, 0.0f);
   EXPECT_EQ(contest::eval("return ScriptPath.addNode(\"7\", 0);"), "3");
   // The text "7" has one number where two are needed, so x is 0 and not 7. Location 0 put this
   // node in front of (10, 20) and (40, 20).
   EXPECT_EQ(path->getNode(0).x, 0.0f);
   // Taking the front node out again leaves (10, 20) as node 0 and (40, 20) as node 1. The restart
   // checks below depend on that numbering.
   EXPECT_EQ(contest::eval("return ScriptPath.removeNode(0);"), "2");
   EXPECT_EQ(contest::eval("return ScriptPath.getNodeCount();"), "2");

   // Interpolation names, without case; unknown names are LINEAR.
   EXPECT_EQ(contest::eval("ScriptPath.setPathType(catmull); return ScriptPath.getPathType();"), "CATMULL");
   EXPECT_EQ(contest::eval("ScriptPath.pathType = \"bezier\"; return ScriptPath.pathType;"), "BEZIER");
   // The type was BEZIER just before, so LINEAR shows that an unknown name replaces the old type
   // instead of leaving it alone.
   EXPECT_EQ(contest::eval("ScriptPath.setPathType(curly); return ScriptPath.getPathType();"), "LINEAR");

   // attachObject with speed and dir 0: backward, nodes 0, WRAP, no laps,
   // not sent to the start, oriented.
   Con::evalString("ScriptPath.attachObject(ScriptRider, 20, 0);");
   EXPECT_EQ(contest::eval("return ScriptRider.getAttachedToPath();"), std::to_string(path->getId()));
   EXPECT_EQ(contest::eval("return ScriptPath.getSpeed(ScriptRider);"), "20");
   EXPECT_EQ(contest::eval("return ScriptPath.getMoveForward(ScriptRider);"), "0");
   EXPECT_EQ(contest::eval("return ScriptPath.getStartNode(ScriptRider) SPC ScriptPath.getEndNode(ScriptRider);"),
             "0 0");
   EXPECT_EQ(contest::eval("return ScriptPath.getFollowMode(ScriptRider);"), "WRAP");
   EXPECT_EQ(contest::eval("return ScriptPath.getLoops(ScriptRider);"), "0");
   EXPECT_EQ(contest::eval("return ScriptPath.getOrient(ScriptRider);"), "1");
   EXPECT_EQ(contest::eval("return ScriptRider.Position;"), "300.000 300.000");

   // With two nodes left, 1 is the highest index that names a node, for the start as well as the
   // end. The speed of 12.5 would show any rounding to a whole number.
   Con::evalString("ScriptPath.setFollowMode(ScriptRider, reverse); ScriptPath.setLoops(ScriptRider, 4);"
                   "ScriptPath.setSpeed(ScriptRider, 12.5); ScriptPath.setOrient(ScriptRider, false);"
                   "ScriptPath.setRotationOffset(ScriptRider, 45); ScriptPath.setMoveForward(ScriptRider, true);"
                   "ScriptPath.setEndNode(ScriptRider, 1); ScriptPath.setStartNode(ScriptRider, 1);");
   EXPECT_EQ(contest::eval("return ScriptPath.getFollowMode(ScriptRider) SPC ScriptPath.getLoops(ScriptRider) SPC "
                           "ScriptPath.getSpeed(ScriptRider) SPC ScriptPath.getOrient(ScriptRider) SPC "
                           "ScriptPath.getRotationOffset(ScriptRider) SPC ScriptPath.getMoveForward(ScriptRider) SPC "
                           "ScriptPath.getStartNode(ScriptRider) SPC ScriptPath.getEndNode(ScriptRider);"),
             "REVERSE 4 12.5 0 45 1 1 1");
   // The restart put it on its start node.
   EXPECT_EQ(contest::eval("return ScriptRider.Position;"), "40.000 20.000");
   // The mode was REVERSE until here, so reading WRAP means the unknown name was turned into WRAP
   // and not ignored.
   Con::evalString("ScriptPath.setFollowMode(ScriptRider, nothing);");
   EXPECT_EQ(contest::eval("return ScriptPath.getFollowMode(ScriptRider);"), "WRAP");

   // Objects that are not found or not attached: nothing, or the stated values.
   EXPECT_EQ(contest::eval("return ScriptPath.getStartNode(NoSuchThing) SPC ScriptPath.getLoops(ScriptGraph) SPC "
                           "ScriptPath.getFollowMode(NoSuchThing) SPC ScriptPath.getSpeed(NoSuchThing);"),
             "-1 -1 WRAP 0");
   Con::evalString("ScriptPath.attachObject(NoSuchThing, 10);");
   EXPECT_TRUE(out.saw("Invalid k2dSceneObject passed to Path::attachObject."));
   Con::evalString("ScriptPath.detachObject(NoSuchThing);");
   EXPECT_TRUE(out.saw("Invalid object passed to k2dPath::detachObject."));
   Con::evalString("ScriptPath.detachObject(ScriptRider);");
   EXPECT_EQ(contest::eval("return ScriptRider.getAttachedToPath();"), "0");
   // After the speed come direction 1, start node 1, end node 0, the mode, three laps and the flag
   // that sends the rider to its start, node 1 at (40, 20).
   Con::evalString("ScriptPath.attachObject(ScriptRider, 10, 1, 1, 0, restart, 3, true);");
   EXPECT_EQ(contest::eval("return ScriptPath.getFollowMode(ScriptRider) SPC ScriptRider.Position;"),
             "RESTART 40.000 20.000");
   Con::evalString("ScriptPath.clear();");
   EXPECT_EQ(contest::eval("return ScriptPath.getNodeCount() SPC ScriptRider.getAttachedToPath();"), "0 0");
   // Deleting the graph takes its path with it, which the next test checks for its own level.
   Con::evalString("ScriptGraph.delete();");
}

TEST_F(PathLevel, K2DPathLevelSaveAndReloadReattachesByMountId)
{
   // Weights 4, 5, 6 and rotations 15, 30, 45 all differ, so a swapped or shifted value would show
   // after the reload.
   Con::evalString("new k2dSceneGraph(LevelGraph);"
                   "new k2dPath(LevelPath) { scenegraph = LevelGraph; pathModeEnum = REVERSE; };"
                   "new k2dSceneObject(LevelForward) { scenegraph = LevelGraph; };"
                   "new k2dSceneObject(LevelBackward) { scenegraph = LevelGraph; };"
                   "LevelPath.setPathType(CATMULL);"
                   "LevelPath.addNode(\"0 0\", -1, 4, 15); LevelPath.addNode(\"100 0\", -1, 5, 30);"
                   "LevelPath.addNode(\"100 100\", -1, 6, 45);"
                   "LevelPath.attachObject(LevelForward, 30, 1, 0, 2, REVERSE, 3, true);"
                   "LevelPath.attachObject(LevelBackward, 45, -1, 2, -1, WRAP, 0, true);"
                   "LevelPath.setRotationOffset(LevelBackward, 12.5);");
   k2dPath* path = findAs<k2dPath>("LevelPath");
   ASSERT_NE(path, nullptr);
   // Run a while so the forward rider is somewhere along its way.
   k2dSceneGraph* graph = findAs<k2dSceneGraph>("LevelGraph");
   k2dDebugStats stats;
   // 90 steps of 1/60 are 1.5 seconds: about 45 units for the forward rider and 67 for the
   // backward one. Both are then between nodes, so a restart after the reload can be told from a
   // kept position.
   for (U32 i = 0; i < 90; i++)
      graph->integrateStep(1.0f / 60.0f, &stats);
   ASSERT_TRUE(graph->save("level.cs"));
   const std::string text = testutil::readFile("level.cs");
   EXPECT_NE(text.find("nodeCount = \"3\""), std::string::npos) << text;
   // A row holds x, y, rotation, weight, while the script's addNode takes weight before rotation:
   // the call with 6, 45 is written as 45 then 6.
   EXPECT_NE(text.find("node2 = \"100.000000 100.000000 45.000000 6.000000\""), std::string::npos) << text;
   EXPECT_NE(text.find("objectCount = \"2\""), std::string::npos) << text;
   // The word can come from the path's own mode or from the forward rider's row; the checks after
   // the reload look at the two separately.
   EXPECT_NE(text.find("REVERSE"), std::string::npos) << text;

   // The names must be free before the saved script creates the same objects again. The old path
   // and graph pointers dangle from here until they are looked up anew.
   Con::evalString("LevelGraph.delete();");
   ASSERT_EQ(findAs<k2dPath>("LevelPath"), nullptr);
   Con::evalString(text.c_str());
   path = findAs<k2dPath>("LevelPath");
   graph = findAs<k2dSceneGraph>("LevelGraph");
   ASSERT_TRUE(path && graph);
   // Nothing is rebuilt before the level's objects all exist.
   EXPECT_EQ(path->getNodeCount(), 0);
   // Until the rebuild the rows are plain text fields on the path.
   EXPECT_STREQ(pathField(path, "nodeCount"), "3");
   // This call turns the rows into nodes and attachments, by which time both riders exist to be
   // found.
   Con::evalString("LevelGraph.performPostInit();");
   ASSERT_EQ(path->getNodeCount(), 3);
   EXPECT_EQ(path->getNode(2).x, 100.0f);
   EXPECT_EQ(path->getNode(2).rotation, 45.0f);
   EXPECT_EQ(path->getNode(2).weight, 6.0f);
   // Rows carry no lengths, so this one was measured again. Nodes 0 and 1 are 100 apart and the
   // curve between them bends, so it must be longer than 100.
   EXPECT_GT(path->getNode(0).catmullLength, 100.0f);
   EXPECT_EQ(path->getPathType(), k2dPath::CATMULL);
   EXPECT_EQ(contest::eval("return LevelPath.pathModeEnum;"), "REVERSE");
   // The rows are consumed.
   EXPECT_STREQ(pathField(path, "nodeCount"), "");
   // Rows left behind could be read a second time by a later performPostInit.
   EXPECT_STREQ(pathField(path, "node0"), "");
   EXPECT_STREQ(pathField(path, "object0"), "");

   k2dSceneObject* forward = findAs<k2dSceneObject>("LevelForward");
   k2dSceneObject* backward = findAs<k2dSceneObject>("LevelBackward");
   ASSERT_TRUE(forward && backward);
   k2dPathAttachment* a = path->findAttachedObject(forward);
   k2dPathAttachment* b = path->findAttachedObject(backward);
   ASSERT_TRUE(a && b);
   EXPECT_EQ(a->speed, 30.0f);
   EXPECT_EQ(a->followMode, k2dPath::REVERSE);
   EXPECT_EQ(a->maxLoops, 3);
   EXPECT_EQ(a->loopCount, 0);
   EXPECT_EQ(b->initialDirection, -1);
   EXPECT_EQ(b->startNode, 2);
   // The record keeps -1 as it was given, not resolved to the last index, 2.
   EXPECT_EQ(b->endNode, -1);
   EXPECT_EQ(b->rotationOffset, 12.5f);
   // Restarted on the start node.
   EXPECT_EQ(backward->getPosition(), Point2F(100, 100));
   Con::evalString("LevelGraph.delete();");
}

TEST_F(PathLevel, K2DPathLevelRowsInBothFormsAndLargeIndexes)
{
   // An 8-unit row has no rotation offset; a row naming no object attaches
   // nothing; indexes of 1000 and more keep their whole number.
   std::string level = "new k2dSceneGraph(RowGraph);"
                       "new k2dSceneObject(RowTarget) { scenegraph = RowGraph; mountID = 5; };"
                       "new k2dSceneObject(RowOther) { scenegraph = RowGraph; mountID = 6; };"
                       "new k2dPath(RowPath) { scenegraph = RowGraph; nodeCount = 1002; objectCount = 3;"
                       " object0 = \"5 0 3 10 1 1 0 wrap\"; object1 = \"77 0 3 10 1 1 0 WRAP\";"
                       " object2 = \"6 1 2 8 -1 0 22.5 2 RESTART\";";
   // Each node's x is its own index, so a row read under the wrong number shows at once: node 1001
   // is "1001 0 0 10", as 1001 % 7 is 0.
   for (int i = 0; i < 1002; i++)
      level += " node" + std::to_string(i) + " = \"" + std::to_string(i) + " " + std::to_string(i % 7) + " 0 10\";";
   level += "};";
   Con::evalString(level.c_str());
   k2dPath* path = findAs<k2dPath>("RowPath");
   ASSERT_NE(path, nullptr);
   Con::evalString("RowGraph.performPostInit();");
   ASSERT_EQ(path->getNodeCount(), 1002);
   // An index cut to three digits would make node1001 collide with node100, so both are checked.
   EXPECT_EQ(path->getNode(1001).x, 1001.0f);
   EXPECT_EQ(path->getNode(100).x, 100.0f);
   k2dPathAttachment* target = path->findAttachedObject(findAs<k2dSceneObject>("RowTarget"));
   ASSERT_NE(target, nullptr);
   // In "5 0 3 10 1 1 0 wrap" the seventh unit is the lap count and the mode follows it directly;
   // the offset stays 0.
   EXPECT_EQ(target->rotationOffset, 0.0f);
   EXPECT_EQ(target->maxLoops, 0);
   EXPECT_EQ(target->endNode, 3);
   k2dPathAttachment* other = path->findAttachedObject(findAs<k2dSceneObject>("RowOther"));
   ASSERT_NE(other, nullptr);
   // "6 1 2 8 -1 0 22.5 2 RESTART" has nine units: the offset 22.5 comes seventh and pushes the
   // lap count 2 to eighth place.
   EXPECT_EQ(other->rotationOffset, 22.5f);
   EXPECT_EQ(other->maxLoops, 2);
   EXPECT_EQ(other->initialDirection, -1);
   EXPECT_EQ(other->followMode, k2dPath::RESTART);
   // Of the three rows, the one for 77 matches no mountID in the scene and leaves no record.
   EXPECT_EQ(path->getAttachedCount(), 2u);

   // Saved again, every node keeps its own row.
   ASSERT_TRUE(findAs<k2dSceneGraph>("RowGraph")->save("rows.cs"));
   const std::string text = testutil::readFile("rows.cs");
   EXPECT_NE(text.find("node1001 = \"1001.000000"), std::string::npos);
   EXPECT_NE(text.find("node100 = \"100.000000"), std::string::npos);

   // A damaged count walks only the rows there are, and a path in no scene
   // keeps its rows unread.
   Con::evalString("new k2dPath(HugePath) { scenegraph = RowGraph; nodeCount = 2000000000;"
                   " objectCount = 2000000000; node0 = \"1 2 3 4\"; };"
                   "new k2dPath(LonePath) { nodeCount = 1; node0 = \"1 2 3 4\"; };"
                   "RowGraph.performPostInit();");
   // LonePath has no scene graph, so it is asked directly to resolve its rows and must leave them
   // as they are.
   findAs<k2dPath>("LonePath")->resolveMountToID();
   // The count claims 2000000000 rows but just node0 exists, so one node results.
   EXPECT_EQ(findAs<k2dPath>("HugePath")->getNodeCount(), 1);
   EXPECT_STREQ(pathField(findAs<k2dPath>("LonePath"), "node0"), "1 2 3 4");
   // LonePath belongs to no graph and needs its own delete.
   Con::evalString("RowGraph.delete(); LonePath.delete();");
}
