// GuiTreeViewCtrl: the script methods.
#include "gui/controls/guiTreeViewCtrl.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simSet.h"
#include "platform/platformString.h"

// ---- items

ConsoleMethod(GuiTreeViewCtrl, insertItem, S32, 6, 8,
              "(TreeItemId parent, name, value, icon, normalImage=0, expandedImage=0)")
{
   // Script arguments start at argv[2]; argv[0] and argv[1] hold the method name and the tree. The
   // count limits of 6 and 8 guarantee argv[2] to argv[5], so only the two images need a test and
   // a default of 0.
   S32 normal = argc > 6 ? strToInt(argv[6]) : 0;
   S32 expanded = argc > 7 ? strToInt(argv[7]) : 0;
   return object->insertItem(strToInt(argv[2]), argv[3], argv[4], argv[5], normal, expanded);
}

ConsoleMethod(GuiTreeViewCtrl, removeItem, bool, 3, 3, "(TreeItemId item)")
{
   // Both checks must pass before the id is converted. On failure the method returns false and the
   // tree is left as it was. Index 2 is the item id.
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->removeItem(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, removeAllChildren, void, 3, 3, "removeAllChildren(TreeItemId parent)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->removeAllChildren(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, clear, void, 2, 2, "() - empty tree")
{
   // Item id 0 stands for the whole tree here, so it must not be used as the number of a real
   // item.
   object->removeItem(0);
}

ConsoleMethod(GuiTreeViewCtrl, editItem, bool, 5, 5, "(TreeItemId item, string newText, string newValue)")
{
   // The new text and value are passed on as text; only the id is converted.
   return object->editItem(strToInt(argv[2]), argv[3], argv[4]);
}

ConsoleMethod(GuiTreeViewCtrl, expandItem, bool, 3, 4, "(TreeItemId item, bool expand=true)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   // Without the second script argument the item is expanded. Only index 2 goes through the
   // integer check, as argv[3] is read as a bool.
   return object->setItemExpanded(strToInt(argv[2]), argc > 3 ? strToBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, scrollVisible, void, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // An id that no item has is ignored without a message.
   if (GuiTreeViewCtrl::Item* item = object->getItem(strToInt(argv[2])))
      object->scrollVisible(item);
}

ConsoleMethod(GuiTreeViewCtrl, buildVisibleTree, void, 3, 3, "Build the visible tree")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The argument is a flag, so it is read with strToBool and has no integer check.
   object->buildVisibleTree(strToBool(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, buildIconTable, bool, 3, 3, "(builds an icon table)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->buildIconTable(argv[2]);
}

ConsoleMethod(GuiTreeViewCtrl, getItemText, const char*, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   // A failed check gives script an empty string, not a null pointer.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   return object->getItemText(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getItemValue, const char*, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   return object->getItemValue(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getTextToRoot, const char*, 4, 4,
              "(TreeItemId item,Delimiter=none) gets the text from the current node to the root, concatenating at "
              "each branch upward, with a specified delimiter optionally")
{
   // The count is fixed at 4, so argv[3] is always present and needs no default.
   return object->getTextToRoot(strToInt(argv[2]), argv[3]);
}

ConsoleMethod(GuiTreeViewCtrl, getFirstRootItem, S32, 2, 2, "Get id for root item.")
{
   return object->getFirstRootId();
}

ConsoleMethod(GuiTreeViewCtrl, getChild, S32, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   // A failed check returns 0, which script can tell from an item because 0 is not used as an
   // item's number. getParent and the two sibling methods do the same.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   return object->getChild(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getParent, S32, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   return object->getParentId(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getNextSibling, S32, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   return object->getNextSibling(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getPrevSibling, S32, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   return object->getPrevSibling(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, getItemCount, S32, 2, 2, "")
{
   return object->getItemCount();
}

ConsoleMethod(GuiTreeViewCtrl, findItemByName, S32, 3, 3, "(find item by name and returns the mId)")
{
   // The argument is a name, so no number check is made.
   return object->findItemByName(argv[2]);
}

ConsoleMethod(GuiTreeViewCtrl, moveItemUp, void, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // The same method serves Alt+Up and, applied to the next sibling, Alt+Down.
   object->moveItemUp(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, moveItemDown, void, 3, 3, "(TreeItemId item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->moveItemDown(strToInt(argv[2]));
}

// ---- selection

ConsoleMethod(GuiTreeViewCtrl, addSelection, void, 3, 3, "(selects an item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // The number may be an item's or an object's; addSelection() tries the item first. An id that
   // matches nothing is still recorded for later, so a call on a missing item is not without
   // effect.
   object->addSelection(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, removeSelection, void, 3, 3, "(deselects an item)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // Raises onRemoveSelection, while selectItem with false raises onUnSelect. A script that
   // follows deselection has to handle both.
   object->removeSelection(strToInt(argv[2]));
}

ConsoleMethod(GuiTreeViewCtrl, addChildSelectionByValue, void, 4, 4, "addChildSelectionByValue(TreeItemId parent, value)")
{
   // The child's own item number is passed, so addSelection() finds it directly as an item.
   // Nothing happens when no child has the value.
   if (GuiTreeViewCtrl::Item* child = object->findChildByValue(object->getItem(strToInt(argv[2])), argv[3]))
      object->addSelection(child->id);
}

ConsoleMethod(GuiTreeViewCtrl, removeChildSelectionByValue, void, 4, 4,
              "removeChildSelectionByValue(TreeItemId parent, value)")
{
   // Passing the item number lets removeSelection() forget both that number and the id of the
   // child's object.
   if (GuiTreeViewCtrl::Item* child = object->findChildByValue(object->getItem(strToInt(argv[2])), argv[3]))
      object->removeSelection(child->id);
}

ConsoleMethod(GuiTreeViewCtrl, selectItem, bool, 3, 4, "(TreeItemId item, bool select=true)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   // Without the second script argument the item is selected. False comes back when no item
   // matches the id, even though the id is then recorded or forgotten all the same.
   return object->setItemSelected(strToInt(argv[2]), argc > 3 ? strToBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, clearSelection, void, 2, 2, "(clears selection)")
{
   // Script gets onUnSelect for the items as they are deselected, then a single onClearSelection.
   object->clearSelection();
}

ConsoleMethod(GuiTreeViewCtrl, deleteSelection, void, 2, 2, "(deletes the selected items)")
{
   // Callbacks or the deletion itself may remove the tree, so nothing may use the object after
   // this call.
   object->deleteSelection();
}

ConsoleMethod(GuiTreeViewCtrl, lockSelection, void, 2, 3, "(locks selections)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Called without an argument, this locks; unlocking needs an explicit false.
   object->lockSelection(argc > 2 ? strToBool(argv[2]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItem, S32, 2, 2, "")
{
   return object->getSelectedItem();
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItemsCount, S32, 2, 2, "")
{
   return object->getSelectedItemsCount();
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedItemList, const char*, 2, 2, "returns a space seperated list of mulitple item ids")
{
   // The text lies in a static buffer that the next call overwrites. It lists recorded ids, newest
   // first, which can include object ids that no item shows yet.
   return object->getSelectedItemList();
}

// ---- inspection

ConsoleMethod(GuiTreeViewCtrl, open, void, 3, 4,
              "(SimSet obj, bool okToEdit=true) Set the root of the tree view to the specified object, or to the root set.")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The cast gives null both when nothing is found and when the object is not a SimSet. Either
   // way the root group is opened, so a mistyped name shows the whole object tree instead of
   // failing.
   SimSet* set = dynamic_cast<SimSet*>(Sim::findObject(argv[2]));
   if (!set)
      set = Sim::getRootGroup();
   // Editing is allowed unless the second script argument turns it off.
   object->open(set, argc > 3 ? strToBool(argv[3]) : true);
}

ConsoleMethod(GuiTreeViewCtrl, getSelectedObject, S32, 2, 2, "returns the currently selected simObject in inspector mode or -1")
{
   return object->getSelectedObject();
}

ConsoleMethod(GuiTreeViewCtrl, findItemByObjectId, S32, 3, 3, "(find item by object id and returns the mId)")
{
   ScriptNumbers numbers("GuiTreeViewCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   // Takes an object id and returns an item number. The two are separate numberings, so the result
   // is what the item methods above expect.
   return object->findItemByObjectId(strToInt(argv[2]));
}
