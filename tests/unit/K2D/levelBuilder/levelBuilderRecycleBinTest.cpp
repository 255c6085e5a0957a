// Delete, group and break apart in the level builder on a saved scene: the
// recycle bin keeps what was deleted, every step undoes and redoes, a scene
// saved after undoing all of them is the file saved before them, and
// objects deleted by script while recycled drop out of the bin and of the
// history.
#include "levelBuilderFixture.h"
#include "testUtil.h"

#include "K2D/levelBuilder/levelBuilderCreateTool.h"
#include "K2D/levelBuilder/levelBuilderRecycleActions.h"

using namespace lbtest;

namespace
{
   std::string acquireText(SimObject* object)
   {
      return "LbEdit.acquireObject(" + std::string(object->getIdString()) + ");";
   }
}

TEST_F(LevelBuilderTest, DeleteGroupAndBreakApartUndoToTheSavedScene)
{
   classCallbacks("LbBinCallbacks", "function LevelBuilderSceneEdit::onObjectDeleted(%this, %o) { $lbLog = $lbLog @ \"deleted \" @ %o.getName() @ \";\"; }"
                  "function LevelBuilderSceneEdit::onObjectResurrected(%this, %o) { $lbLog = $lbLog @ \"back \" @ %o.getName() @ \";\"; }"
                  "function refreshTreeView() { $lbTreeRefreshes++; }");
   eval("$lbLog = \"\"; $lbTreeRefreshes = 0;");
   k2dSceneObject* a = box("LbBinA", 0, 0, 10, 10);
   k2dSceneObject* b = box("LbBinB", 20, 0, 30, 10);
   k2dSceneObject* c = box("LbBinC", 40, 0, 50, 10);
   k2dSceneObject* d = box("LbBinD", 60, 0, 70, 10);
   box("LbBinE", 80, 0, 90, 10);
   k2dSceneObjectGroup* pair = new k2dSceneObjectGroup();
   ASSERT_TRUE(pair->addToSim("LbBinPair"));
   graph->addObject(pair);
   pair->addObject(c);
   pair->addObject(d);
   edit->addTool(tool, true);
   edit->activateDefaultTool();
   // Writers take paths below the current folder (the test's own).
   const std::string before = "lbBefore.cs", after = "lbAfter.cs", undone = "lbUndone.cs", redone = "lbRedone.cs";
   eval("LbScene.save(\"" + before + "\");");
   const std::string saved = testutil::readFile(before);
   ASSERT_NE(saved.find("LbBinPair"), std::string::npos);

   // Delete B: it goes to the bin, released and announced.
   eval(acquireText(b) + "LbEdit.deleteAcquiredObjects();");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("deleted LbBinB;"));
   EXPECT_EQ(b->getSceneGraph(), nullptr);
   EXPECT_EQ(eval("return LbEdit.getRecycledObjectCount() SPC LbEdit.getRecycledObject(0).getName() SPC "
                  "LbEdit.getRecycledObject(1) SPC LbEdit.getRecycledObject(-1);"),
             "1 LbBinB 0 0");
   EXPECT_EQ(eval("return LbEdit.getAcquiredObjectCount();"), "0");

   // Group A with C (taken out of the pair): a new group in the scene.
   eval(acquireText(a) + acquireText(c) + "LbEdit.groupAcquiredObjects();");
   k2dSceneObjectGroup* made = k2dSceneObjectGroup::groupOf(a);
   ASSERT_NE(made, nullptr);
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(c), made);
   EXPECT_EQ(made->getSceneGraph(), graph);
   EXPECT_EQ(pair->size(), 1u);
   EXPECT_EQ(eval("return LbEdit.getAcquiredObjectCount();"), "2");   // still acquired

   // Break apart D, the pair's last member: D goes up into the scene and the
   // emptied pair into the bin.
   eval("LbEdit.clearAcquisition();" + acquireText(d) + "LbEdit.breakApartAcquiredObjects();");
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(d), nullptr);
   EXPECT_TRUE(graph->isMember(d));
   EXPECT_TRUE(edit->isInRecycleBin(pair));
   eval("LbScene.save(\"" + after + "\");");
   const std::string afterText = testutil::readFile(after);
   EXPECT_NE(afterText, saved);
   EXPECT_EQ(afterText.find("LbBinPair"), std::string::npos);

   UndoManager* history = edit->getUndoManager();
   ASSERT_EQ(history->getUndoCount(), 3u);
   EXPECT_EQ(eval("return LevelBuilderUndoManager.getUndoName(0) @ \"/\" @ LevelBuilderUndoManager.getUndoName(1) @ "
                  "\"/\" @ LevelBuilderUndoManager.getNextUndoName();"),
             "Delete Objects/Group Objects/Break Apart Objects");

   // Undo all three: the same file as before.
   eval("LbEdit.clearAcquisition(); $lbLog = \"\"; $lbTreeRefreshes = 0;");
   eval("LbEdit.undo(); LbEdit.undo(); LbEdit.undo();");
   eval("LbScene.save(\"" + undone + "\");");
   EXPECT_EQ(testutil::readFile(undone), saved);
   EXPECT_EQ(Con::readIntVariable("$lbTreeRefreshes"), 3);
   // Undoing the delete brought B back and acquired it again.
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("back LbBinPair;back LbBinB;"));
   EXPECT_TRUE(edit->isAcquired(b));
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(c), pair);
   EXPECT_TRUE(edit->isInRecycleBin(made));

   // Redo all three: the after-state.
   eval("LbEdit.clearAcquisition(); LbEdit.redo(); LbEdit.redo(); LbEdit.redo();");
   eval("LbScene.save(\"" + redone + "\");");
   EXPECT_EQ(testutil::readFile(redone), afterText);
   EXPECT_EQ(history->getUndoCount(), 3u);

   // A script deleting the recycled B: out of the bin, and the delete step,
   // which held only B, out of the history.
   const U32 recycled = edit->getRecycledObjectCount();
   eval("LbBinB.delete();");
   EXPECT_EQ(edit->getRecycledObjectCount(), recycled - 1);
   EXPECT_EQ(history->getUndoCount(), 2u);
   EXPECT_EQ(eval("return LevelBuilderUndoManager.getUndoName(0);"), "Group Objects");
   // Deleting a grouped object shrinks the group step; the rest still undoes.
   eval("LbBinA.delete();");
   EXPECT_EQ(history->getUndoCount(), 2u);
   eval("LbEdit.undo(); LbEdit.undo();");
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(c), pair);
   EXPECT_TRUE(graph->isMember(pair));
}

TEST_F(LevelBuilderTest, RecycleBinEdges)
{
   classCallbacks("LbBinEdgeCallbacks", "function LevelBuilderSceneEdit::onObjectResurrected(%this, %o) { $lbLog = $lbLog @ \"back \" @ %o.getName() @ \";\"; }"
                  "function refreshTreeView() { $lbTreeRefreshes++; }");
   eval("$lbLog = \"\"; $lbTreeRefreshes = 0;");
   edit->addTool(tool, true);
   edit->activateDefaultTool();

   // An object in no scene: a null container; putting it back only forgets it.
   eval("new ScriptObject(LbBinLoose);");
   eval("LbEdit.moveToRecycleBin(LbBinLoose); LbEdit.moveToRecycleBin(LbNoSuchBinObject);");
   EXPECT_EQ(edit->getRecycledObjectCount(), 1u);
   eval("LbEdit.moveFromRecycleBin(LbBinLoose); LbEdit.moveFromRecycleBin(LbBinLoose);");
   EXPECT_EQ(edit->getRecycledObjectCount(), 0u);
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string(""));

   // Nothing acquired: delete and group do nothing (delete still refreshes).
   eval("LbEdit.deleteAcquiredObjects(); LbEdit.groupAcquiredObjects(); LbEdit.breakApartAcquiredObjects();");
   EXPECT_EQ(Con::readIntVariable("$lbTreeRefreshes"), 1);
   EXPECT_EQ(edit->getUndoManager()->getUndoCount(), 0u);

   // Deleting the only member of a group bins the group too; undo restores
   // the group first, then the object into it.
   k2dSceneObject* solo = box("LbBinSolo", 0, 0, 5, 5);
   k2dSceneObjectGroup* holder = new k2dSceneObjectGroup();
   ASSERT_TRUE(holder->addToSim("LbBinHolder"));
   graph->addObject(holder);
   holder->addObject(solo);
   eval(acquireText(solo) + "LbEdit.deleteAcquiredObjects();");
   EXPECT_TRUE(edit->isInRecycleBin(solo));
   EXPECT_TRUE(edit->isInRecycleBin(holder));
   EXPECT_FALSE(graph->isMember(holder));
   eval("$lbLog = \"\"; LbEdit.undo();");
   EXPECT_EQ(Con::readVariable("$lbLog"), std::string("back LbBinHolder;back LbBinSolo;"));
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(solo), holder);
   EXPECT_EQ(solo->getSceneGraph(), graph);
   EXPECT_TRUE(edit->isAcquired(solo));

   // Grouping the whole of a group nests it whole.
   k2dSceneObject* other = box("LbBinOther", 10, 0, 15, 5);
   holder->addObject(other);
   eval("LbEdit.clearAcquisition();" + acquireText(solo) + acquireText(other) + "LbEdit.groupAcquiredObjects();");
   k2dSceneObjectGroup* outer = holder->getParentGroup();
   ASSERT_NE(outer, nullptr);
   EXPECT_EQ(outer->size(), 1u);
   EXPECT_EQ(holder->size(), 2u);

   // Breaking apart a two-object group of which one object is acquired
   // moves both up and bins the emptied group.
   eval("LbEdit.clearAcquisition();" + acquireText(solo) + "LbEdit.breakApartAcquiredObjects();");
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(solo), outer);
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(other), outer);
   EXPECT_TRUE(edit->isInRecycleBin(holder));
   eval("LbEdit.undo();");
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(solo), holder);
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(other), holder);

   // Groups a step refers to deleted by script: its undo and redo skip them.
   eval("LbEdit.redo();");
   eval("LbBinHolder.delete();");
   eval("LbEdit.undo(); LbEdit.redo(); LbEdit.undo();");
   EXPECT_EQ(k2dSceneObjectGroup::groupOf(solo), outer);
}

// Deleting the scene edit deletes what only it could bring back: every
// object in its bin, however it got there; the scene keeps the rest.
TEST_F(LevelBuilderTest, ADeletedSceneEditDeletesWhatItsBinHolds)
{
   edit->addTool(tool, true);
   edit->activateDefaultTool();
   k2dSceneObject* stays = box("LbStays", 90, 0, 95, 5);
   k2dSceneObject* deleted = box("LbDeleted", 0, 0, 5, 5);
   k2dSceneObject* grouped = box("LbGrouped", 10, 0, 15, 5);
   k2dSceneObject* other = box("LbGroupedToo", 20, 0, 25, 5);
   box("LbBinnedByScript", 40, 0, 45, 5);
   eval("new ScriptObject(LbBinnedLoose);");

   eval(acquireText(deleted) + "LbEdit.deleteAcquiredObjects();");
   eval(acquireText(grouped) + acquireText(other) + "LbEdit.groupAcquiredObjects(); LbEdit.clearAcquisition();");
   const SimId groupId = k2dSceneObjectGroup::groupOf(grouped)->getId();
   eval("LbEdit.undo();");
   eval("LbEdit.moveToRecycleBin(LbBinnedByScript); LbEdit.moveToRecycleBin(LbBinnedLoose);");
   ASSERT_EQ(edit->getRecycledObjectCount(), 4u);

   eval("LbEdit.delete();");
   edit = nullptr;
   for (const char* name : {"LbDeleted", "LbBinnedByScript", "LbBinnedLoose"})
      EXPECT_EQ(Sim::findObject(name), nullptr) << name;
   EXPECT_EQ(Sim::findObject(groupId), nullptr) << "the undone grouping's group";
   EXPECT_EQ(Sim::findObject("LevelBuilderUndoManager"), nullptr);
   EXPECT_EQ(stays->getSceneGraph(), graph);
   EXPECT_EQ(grouped->getSceneGraph(), graph);
   EXPECT_EQ(other->getSceneGraph(), graph);
}

TEST_F(LevelBuilderTest, HistoryBoundDeletesTrimmedEngineActions)
{
   // Engine actions past the bound are deleted and told they have no manager.
   UndoManager& history = *new UndoManager(2);
   ASSERT_TRUE(history.addToSim());
   Sim::rootGroup()->addObject(&history);
   SimObjectPtr<UndoAction> first = new UndoAction("LbFirst");
   first->addToManager(&history);
   for (int i = 0; i < 2; i++)
      (new UndoAction("LbLater"))->addToManager(&history);
   EXPECT_EQ(history.getUndoCount(), 2u);
   EXPECT_FALSE(first);
   // A step watching an object drops itself when that object goes.
   k2dSceneObject* o = box("LbWatched", 0, 0, 1, 1);
   UndoDeleteAction* step = new UndoDeleteAction(edit);
   step->addObject(o, nullptr);
   step->addToManager(&history);
   EXPECT_EQ(history.getNextUndoName(), std::string("Delete Objects"));
   o->dispose();
   EXPECT_EQ(history.getUndoCount(), 1u);
   EXPECT_EQ(history.getNextUndoName(), std::string("LbLater"));
}

TEST_F(LevelBuilderTest, DiscardedStepsDeleteWhatTheyKeepInTheBin)
{
   edit->addTool(tool, true);
   edit->activateDefaultTool();
   UndoManager* history = edit->getUndoManager();
   ASSERT_TRUE(history);
   auto another = [&]() { (new UndoAction("LbAnother"))->addToManager(history); };

   // Placing and undoing, then doing anything else, again and again: each
   // placed object goes with its discarded step.
   for (int i = 0; i < 500; i++)
   {
      k2dSceneObject* placed = box("LbPlaced", 0, 0, 2, 2);
      (new UndoCreateAction(edit, placed))->addToManager(history);
      history->undo();
      ASSERT_TRUE(edit->isInRecycleBin(placed));
      another();
      ASSERT_EQ(Sim::findObject("LbPlaced"), nullptr) << i;
      ASSERT_EQ(edit->getRecycledObjectCount(), 0u) << i;
   }

   // A deleted object whose step falls off the end of the history goes
   // with it, and so does the group it emptied.
   history->clearAll();
   history->setNumLevels(2);
   k2dSceneObject* doomed = box("LbDoomed", 0, 0, 5, 5);
   k2dSceneObjectGroup* holder = new k2dSceneObjectGroup();
   ASSERT_TRUE(holder->addToSim("LbDoomedHolder"));
   graph->addObject(holder);
   holder->addObject(doomed);
   eval(acquireText(doomed) + "LbEdit.deleteAcquiredObjects();");
   EXPECT_EQ(edit->getRecycledObjectCount(), 2u);
   another();
   EXPECT_TRUE(Sim::findObject("LbDoomed"));
   another();
   EXPECT_EQ(Sim::findObject("LbDoomed"), nullptr);
   EXPECT_EQ(Sim::findObject("LbDoomedHolder"), nullptr);
   EXPECT_EQ(edit->getRecycledObjectCount(), 0u);

   // The group of an undone grouping goes when the step is discarded; its
   // objects stay in the scene.
   history->setNumLevels(100);
   k2dSceneObject* a = box("LbGroupedA", 0, 0, 5, 5);
   k2dSceneObject* b = box("LbGroupedB", 10, 0, 15, 5);
   eval("LbEdit.clearAcquisition();" + acquireText(a) + acquireText(b) + "LbEdit.groupAcquiredObjects();");
   k2dSceneObjectGroup* made = k2dSceneObjectGroup::groupOf(a);
   ASSERT_TRUE(made);
   const SimId madeId = made->getId();
   history->undo();
   EXPECT_TRUE(edit->isInRecycleBin(made));
   another();
   EXPECT_EQ(Sim::findObject(madeId), nullptr);
   EXPECT_EQ(a->getSceneGraph(), graph);
   EXPECT_EQ(b->getSceneGraph(), graph);

   // Steps discarded while their objects are in the scene delete nothing:
   // an undone delete, and a done placement trimmed away.
   eval("LbEdit.clearAcquisition();" + acquireText(a) + "LbEdit.deleteAcquiredObjects();");
   history->undo();
   another();
   EXPECT_EQ(a->getSceneGraph(), graph);
   (new UndoCreateAction(edit, b))->addToManager(history);
   history->clearAll();
   EXPECT_EQ(b->getSceneGraph(), graph);
   EXPECT_EQ(edit->getRecycledObjectCount(), 0u);
}
