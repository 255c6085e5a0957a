// The tree view inspecting live objects: rows of sets and their members,
// expansion kept in the objects, members coming and going, drops that move
// objects between sets, removal that deletes objects (and clearing that
// does not), deletion of the selection, and scripts deleting the tree from
// its own callbacks.
#include "treeViewFixture.h"

#include "console/simSet.h"

using namespace treetest;

namespace
{
   class TreeInspectTest : public TreeViewTest
   {
   protected:
      // Groups  Shelf { Apple, Pear }  and  Crate { Plum }  in a group Store.
      void makeStore()
      {
         eval("new SimGroup(Store) { new SimGroup(Shelf) { new ScriptObject(Apple); new ScriptObject(Pear); };"
              "   new SimGroup(Crate) { new ScriptObject(Plum); }; };");
      }
      static S32 idOf(const char* name) { return S32(Sim::findObject(name)->getId()); }
      static std::string row(const char* name, const char* className)
      {
         return std::to_string(idOf(name)) + ": " + className + " - " + name;
      }
      // Opens Store and expands it and both of its groups.
      GuiTreeViewCtrl* openStore(const char* name = "Tree")
      {
         makeStore();
         GuiTreeViewCtrl* t = makeTree("", name);
         for (const char* name : {"Store", "Shelf", "Crate"})
            Sim::findObject(name)->setExpanded(true);
         call(t, "open(Store)");
         return t;
      }
      S32 rowOfObject(GuiTreeViewCtrl* t, const char* name)
      {
         return t->rowOf(t->getItem(t->findItemByObjectId(idOf(name))));
      }
   };
}

TEST_F(TreeInspectTest, RowsMirrorTheObjects)
{
   GuiTreeViewCtrl* t = openStore();
   EXPECT_EQ(rows(t), row("Store", "SimGroup") + "|" + row("Shelf", "SimGroup") + "|" + row("Apple", "ScriptObject") +
                         "|" + row("Pear", "ScriptObject") + "|" + row("Crate", "SimGroup") + "|" +
                         row("Plum", "ScriptObject"));
   // Other name forms: internal name in brackets, else id and class.
   SimObject* plum = Sim::findObject("Plum");
   plum->setInternalName("p1");
   plum->rename("");
   call(t, "buildVisibleTree(false)");
   EXPECT_EQ(t->shownRow(5)->displayText(), t->shownRow(5)->object->idText() + std::string(": ScriptObject [p1]"));
   plum->setInternalName("");
   EXPECT_EQ(t->shownRow(5)->displayText(), t->shownRow(5)->object->idText() + std::string(": ScriptObject"));

   // Inspector items refuse the plain accessors.
   contest::CapturedOutput out;
   S32 item = t->shownRow(2)->id;
   EXPECT_EQ(call(t, "getItemText(" + std::to_string(item) + ")"), "");
   EXPECT_TRUE(out.saw("Tried to get the text for item " + std::to_string(item) + ", which is InspectorData!"));
   EXPECT_EQ(call(t, "getItemValue(" + std::to_string(item) + ")"), std::to_string(idOf("Apple")));
   EXPECT_EQ(call(t, "editItem(" + std::to_string(item) + ", \"x\", \"y\")"), "0");
   EXPECT_TRUE(out.saw("GuiTreeViewCtrl::editItem: item " + std::to_string(item) +
                       " is inspector data and may not be modified!"));
   EXPECT_EQ(call(t, "getTextToRoot(" + std::to_string(item) + ", \"/\")"), "");
   EXPECT_EQ(call(t, "findItemByObjectId(" + std::to_string(idOf("Pear")) + ")"), std::to_string(t->shownRow(3)->id));
   EXPECT_EQ(call(t, "findItemByObjectId(1)"), "-1");

   // A name that names no set inspects the root group.
   call(t, "open(NoSuchThing)");
   ASSERT_EQ(t->getShownCount(), 1);
   EXPECT_EQ(t->shownRow(0)->object.get(), Sim::getRootGroup());
   // On a plain tree nothing is the selected object.
   call(t, "clear()");
   t->insertItem(0, "plain", "", "", 0, 0);
   call(t, "selectItem(1)");
   EXPECT_EQ(call(t, "getSelectedObject()"), "-1");
}

TEST_F(TreeInspectTest, MembersComeAndGoWithTheRebuilds)
{
   GuiTreeViewCtrl* t = openStore();
   ASSERT_EQ(t->getShownCount(), 6);
   // A new member shows within 31 frames.
   eval("Crate.add(new ScriptObject(Fig));");
   for (int i = 0; i < 31; i++)
      frame();
   EXPECT_EQ(t->getShownCount(), 7);
   EXPECT_EQ(rowOfObject(t, "Fig"), 6);
   // One moved away by a script keeps its item; a deleted one loses it.
   eval("Store.add(Fig);");
   call(t, "buildVisibleTree(false)");
   EXPECT_EQ(rowOfObject(t, "Fig"), 6);
   EXPECT_EQ(t->getShownCount(), 7);   // an item below Store shows it already
   eval("Fig.delete();");
   call(t, "buildVisibleTree(false)");
   EXPECT_EQ(t->getShownCount(), 6);

   // Expansion lives in the object: reopening shows the set as it was.
   S32 shelf = t->findItemByObjectId(idOf("Shelf"));
   EXPECT_EQ(call(t, "expandItem(" + std::to_string(shelf) + ", false)"), "1");
   EXPECT_FALSE(Sim::findObject("Shelf")->isExpanded());
   call(t, "open(Store)");
   EXPECT_EQ(t->getShownCount(), 4);   // Store, Shelf, Crate, Plum
   GuiTreeViewCtrl* other = add<GuiTreeViewCtrl>(RectI(0, 0, 50, 50), "profile = TreeProfile;", scroll, "Other");
   call(other, "open(Store)");
   EXPECT_EQ(other->getShownCount(), 4);

   // A set that holds itself gets no endless rows.
   eval("new SimSet(Loop); Loop.add(Loop); Loop.add(Apple);");
   Sim::findObject("Loop")->setExpanded(true);
   call(t, "open(Loop)");
   EXPECT_EQ(t->getShownCount(), 2);
}

// removeItem deletes the objects of its subtree; clear and sleep delete none.
TEST_F(TreeInspectTest, RemovingItemsDeletesObjectsClearingDoesNot)
{
   GuiTreeViewCtrl* t = openStore();
   call(t, "clear()");
   EXPECT_TRUE(Sim::findObject("Apple"));
   call(t, "open(Store)");
   EXPECT_EQ(call(t, "removeItem(" + std::to_string(t->findItemByObjectId(idOf("Shelf"))) + ")"), "1");
   EXPECT_FALSE(Sim::findObject("Shelf"));
   EXPECT_FALSE(Sim::findObject("Apple"));
   EXPECT_FALSE(Sim::findObject("Pear"));
   EXPECT_TRUE(Sim::findObject("Crate"));
   EXPECT_EQ(t->getShownCount(), 3) << rows(t);
   // An unregistered object is not deleted through its item.
   content->detachObject(scroll);   // sleep: the items go, the objects stay
   EXPECT_EQ(t->getItemCount(), 0);
   EXPECT_TRUE(Sim::findObject("Crate"));
   content->addObject(scroll);
}

TEST_F(TreeInspectTest, DeletingTheSelection)
{
   Con::evalString("$log = \"\";"
                   "function DelTree::onDeleteSelection(%this) { $log = $log @ \"start \"; }"
                   "function DelTree::onObjectDeleteCompleted(%this) { $log = $log @ \"done \"; }");
   GuiTreeViewCtrl* t = openStore("DelTree");
   // Selected items under a parent go with their objects; the root item is
   // only deselected.
   call(t, "selectItem(" + std::to_string(t->findItemByObjectId(idOf("Apple"))) + ")");
   call(t, "selectItem(" + std::to_string(t->findItemByObjectId(idOf("Store"))) + ")");
   t->setFirstResponder();
   key(KEY_DELETE);
   EXPECT_STREQ(Con::readVariable("$log"), "start done ");
   EXPECT_FALSE(Sim::findObject("Apple"));
   EXPECT_TRUE(Sim::findObject("Store"));
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "0");

   // With no item selected, recorded ids delete only objects this tree
   // shows: neither an object it does not show nor the object whose id
   // equals a recorded item number.
   eval("new ScriptObject(Outsider); new ScriptObject(Victim);");
   call(t, "addSelection(" + std::to_string(idOf("Outsider")) + ")");   // no such item: recorded
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "0");
   call(t, "deleteSelection()");
   EXPECT_TRUE(Sim::findObject("Outsider"));

   call(t, "clear()");
   const S32 victim = idOf("Victim");
   ASSERT_LT(victim, 200000);
   S32 root = t->insertItem(0, "root", "", "", 0, 0);
   while (t->getItemCount() < victim)
      t->insertItem(root, "leaf", "", "", 0, 0);
   call(t, "selectItem(" + std::to_string(victim) + ")");
   EXPECT_EQ(call(t, "getSelectedItemList()"), std::to_string(victim) + " ");   // once
   call(t, "clear()");   // the recorded ids stay, the selected items go
   call(t, "deleteSelection()");
   EXPECT_TRUE(Sim::findObject("Victim"));
}

// Dragging the item of an object onto another set's item moves the object
// into that set; the tree shows it first there.
TEST_F(TreeInspectTest, DropsMoveObjectsBetweenSets)
{
   GuiTreeViewCtrl* t = openStore();
   ASSERT_TRUE(t->isEditable());
   call(t, "selectItem(" + std::to_string(t->findItemByObjectId(idOf("Pear"))) + ")");
   Point2I from = rowPoint(t, rowOfObject(t, "Pear"), textX(t, 2) + 2);
   Point2I to = rowPoint(t, rowOfObject(t, "Crate"), textX(t, 1) + 2);
   moveTo(from.x, from.y);
   button(true);
   moveTo(to.x, to.y);
   button(false);
   SimSet* crate = dynamic_cast<SimSet*>(Sim::findObject("Crate"));
   SimSet* shelf = dynamic_cast<SimSet*>(Sim::findObject("Shelf"));
   ASSERT_EQ(crate->size(), 2u);
   EXPECT_EQ(crate->at(0), Sim::findObject("Pear"));   // before its new next sibling, Plum
   EXPECT_EQ(shelf->size(), 1u);
   EXPECT_EQ(rowOfObject(t, "Pear"), rowOfObject(t, "Crate") + 1);

   // alt+Right indents Pear under its previous sibling: none (it is first).
   // alt+Left moves it out of Crate, after it, into Store.
   t->setFirstResponder();
   key(KEY_LEFT, 0, SI_LALT);
   SimSet* store = dynamic_cast<SimSet*>(Sim::findObject("Store"));
   EXPECT_EQ(crate->size(), 1u);
   EXPECT_TRUE(store->isMember(Sim::findObject("Pear")));
   // alt+Right puts it back as Crate's last member.
   key(KEY_RIGHT, 0, SI_LALT);
   EXPECT_EQ(crate->size(), 2u);
   EXPECT_EQ(crate->at(1), Sim::findObject("Pear"));

   // A tree opened read-only moves nothing.
   call(t, "open(Store, false)");
   key(KEY_LEFT, 0, SI_LALT);
   EXPECT_EQ(crate->size(), 2u);
}

TEST_F(TreeInspectTest, InstantGroupLockAndCtrlClick)
{
   Con::evalString("$log = \"\";"
                   "function IgTree::onInstantGroupSelected(%this, %g) { $log = $log @ \"ig\" @ %g @ \" \"; }"
                   "function IgTree::onRemoveSelection(%this, %id) { $log = $log @ \"rm\" @ %id @ \" \"; }"
                   "function IgTree::onUnSelect(%this, %id) { $log = $log @ \"un\" @ %id @ \" \"; }");
   GuiTreeViewCtrl* t = openStore("IgTree");
   clickAt(rowPoint(t, rowOfObject(t, "Crate"), textX(t, 1) + 2), SI_LALT);
   EXPECT_EQ(std::string(Con::readVariable("$instantGroup")), std::to_string(idOf("Crate")));
   EXPECT_EQ(std::string(Con::readVariable("$log")), "ig" + std::to_string(idOf("Crate")) + " ");

   S32 apple = t->findItemByObjectId(idOf("Apple"));
   call(t, "selectItem(" + std::to_string(apple) + ")");
   call(t, "lockSelection()");
   EXPECT_STREQ(Sim::findObject("Apple")->getFieldText(gStringTable->intern("locked"), nullptr), "true");
   frame();   // draws the lock icon slot without a texture
   Con::evalString("$log = \"\";");
   clickAt(rowPoint(t, rowOfObject(t, "Apple"), textX(t, 2) + 2), SI_LCTRL);
   EXPECT_EQ(std::string(Con::readVariable("$log")),
             "rm" + std::to_string(apple) + " rm" + std::to_string(idOf("Apple")) + " ");
   EXPECT_EQ(call(t, "getSelectedObject()"), std::to_string(idOf("Apple")));
}

// A script that deletes the tree (or its dialog) from the tree's own
// callbacks ends the handler safely.
TEST_F(TreeInspectTest, CallbacksDeletingTheirTree)
{
   const char* scripts[] = {
      "function Tree::onSelect(%this, %id) { %this.getGroup().delete(); }",
      "function Tree::onInspect(%this, %id) { %this.delete(); }",
      "function Tree::onClearSelection(%this) { %this.delete(); }",
      "function Tree::onAddSelection(%this, %id) { %this.clear(); }",
   };
   for (const char* script : scripts)
   {
      SCOPED_TRACE(script);
      eval("if (isObject(Store)) Store.delete();");
      GuiTreeViewCtrl* t = openStore();
      SimObjectPtr<GuiTreeViewCtrl> ref(t);
      eval(script);
      clickAt(rowPoint(t, rowOfObject(t, "Apple"), textX(t, 2) + 2));
      if (ref)
      {
         frame();
         call(ref, "clear()");
      }
      EXPECT_TRUE(Sim::findObject("Apple"));
      eval("function Tree::onSelect(%this, %id) {} function Tree::onInspect(%this, %id) {}"
           "function Tree::onClearSelection(%this) {} function Tree::onAddSelection(%this, %id) {}");
      if (ref)
         ref->getParent()->dispose();
   }
}
