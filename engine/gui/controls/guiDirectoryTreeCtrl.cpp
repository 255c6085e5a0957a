/*
 * Builds the folder tree on wake and fills in deeper levels as they are opened. onWake hands each
 * mod path's folders to addPathToTree, which finds the root and lets addPathBelow walk down,
 * creating items that are not there yet. An item's value holds its path and serves as the key for
 * lookups. The VirtualParent flag marks an item whose subfolders are still to be listed, which
 * onVirtualParentExpand does. Selecting an item reports its path to script and then stores it.
 */
#include "gui/controls/guiDirectoryTreeCtrl.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

#include <string>
#include <cstring>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiDirectoryTreeCtrl);

GuiDirectoryTreeCtrl::GuiDirectoryTreeCtrl() : mChosenPath(gStringTable->intern(""))
{
   mPosition.set(0, 0);
   mExtent.set(200, 100);
   mDestroyOnSleep = false;
   mSupportMouseDragging = false;
   mMultipleSelections = false;
}

bool GuiDirectoryTreeCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   buildIconTable("common/gui/images/folder:common/gui/images/folder:common/gui/images/folderClosed", true);
   return true;
}

bool GuiDirectoryTreeCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The tree is rebuilt from nothing, so waking again does not double the items.
   destroyTree();
   std::string modPaths = gResourceManager ? gResourceManager->getModPaths() : "";
   const std::string workingDirectory = getWorkingDirectory();
   size_t start = 0;
   // Splits at semicolons: "common;game" gives "common" from 0 to 6, then "game" from 7 to the
   // end. Empty pieces are skipped, and a trailing semicolon leaves start equal to the size, which
   // substr accepts.
   while (start <= modPaths.size())
   {
      size_t end = modPaths.find(';', start);
      std::string mod = modPaths.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!mod.empty())
      {
         std::string base = workingDirectory + "/" + mod + "/";
         Vector<InternedString> folders;
         Platform::listFolders(base.c_str(), folders, 0, true);
         for (InternedString folder : folders)
            addPathToTree((mod + "/" + folder).c_str());
         if (folders.empty())
            addPathToTree(base.c_str());
      }
      if (end == std::string::npos)
         break;
      start = end + 1;
   }
   return true;
}

void GuiDirectoryTreeCtrl::addPathToTree(const char* path)
{
   if (!path || !*path)
   {
      Con::error("GuiDirectoryTreeCtrl::addPathToTree - Invalid Path!");
      return;
   }
   // The first component selects the root. With a root "common", the path "common/gui" goes on as
   // "gui" below it; without one, the whole path is added from the top.
   const char* slash = std::strchr(path, '/');
   std::string first = slash ? std::string(path, size_t(slash - path)) : std::string(path);
   for (Item* root = mRoot; root; root = root->next)
      if (!root->isInspectorData() && root->value == first)
      {
         addPathBelow(root, slash ? slash + 1 : "");
         return;
      }
   addPathBelow(nullptr, path);
}

// Handles one component per call and recurses with the rest. "common/gui/images" yields items with
// the values "common", "common/gui" and "common/gui/images". An item that already exists is
// reused, and an empty component below a parent stays on that parent.
void GuiDirectoryTreeCtrl::addPathBelow(Item* parent, const char* path)
{
   if (*path == '/')
      path++;
   const char* slash = std::strchr(path, '/');
   std::string component = slash ? std::string(path, size_t(slash - path)) : std::string(path);
   const char* rest = slash ? slash + 1 : "";

   Item* item = parent;
   if (parent)
   {
      if (!component.empty())
      {
         std::string childPath = parent->value + "/" + component;
         item = findChildByValue(parent, childPath.c_str());
         if (!item)
         {
            // Once it has a real child, the parent no longer counts as unlisted.
            parent->flags &= ~U32(VirtualParent);
            noteRowChange();
            item = getItem(insertItem(parent->id, component.c_str(), childPath.c_str(), "", 2, 1));
         }
      }
   }
   else
      item = getItem(insertItem(0, component.c_str(), component.c_str(), "", 2, 1));
   if (!item)
      return;
   // At the end of the path the item is closed. If it is not a root and has subfolders, it is
   // flagged, so it can be expanded without its children having been read.
   if (!*rest)
   {
      item->flags &= ~U32(Expanded);
      if (item->parent && Platform::hasChildFolder(item->value.c_str()))
         item->flags |= VirtualParent;
      noteRowChange();
      return;
   }
   addPathBelow(item, rest);
}

bool GuiDirectoryTreeCtrl::onVirtualParentExpand(Item* item)
{
   if (!item || !getItem(item->id) || !item->isExpanded())
      return true;
   if (item->value.empty())
   {
      Con::error("GuiDirectoryTreeCtrl::onVirtualParentExpand - Unable to retrieve item value!");
      return false;
   }
   Vector<InternedString> folders;
   Platform::listFolders(item->value.c_str(), folders, 0, true);
   // Subfolders already in the tree are found by value and not added twice. This matters because
   // onItemSelected can flag an item again after it was listed.
   for (InternedString folder : folders)
      addPathBelow(item, folder);
   if (!folders.empty())
      item->setExpanded(true);
   item->flags &= ~U32(VirtualParent);   // listed once
   noteRowChange();
   buildVisibleTree();
   return true;
}

void GuiDirectoryTreeCtrl::onItemSelected(Item* item)
{
   // The id and path are copied first because the script call may delete the item; afterwards it
   // is looked up again by id.
   const S32 id = item->id;
   const std::string value = item->value;
   Con::executeArgs(this, 2, "onSelectPath", value.c_str());
   if (isRemoved())
      return;
   // Stored after the callback, so getSelectedPath called from within onSelectPath still gives the
   // previous path.
   mChosenPath = gStringTable->intern(value.c_str(), true);
   if (Item* again = getItem(id); again && Platform::hasChildFolder(value.c_str()))
   {
      again->flags |= VirtualParent;
      noteRowChange();
   }
}

bool GuiDirectoryTreeCtrl::setSelectedPath(const char* path)
{
   if (!path || !*path)
      return false;
   // Only an existing folder is added, but any path can still match an item that is already there.
   if (Platform::isFolder(path))
      addPathToTree(path);
   // Ids are collected before anything is selected, since selection may run script that changes
   // mItems. Paths are compared without regard to case.
   std::vector<S32> matches;
   for (Item* item : mItems)
      if (item && strcasecmp(item->value.c_str(), path) == 0)
         matches.push_back(item->id);
   for (S32 id : matches)
   {
      Item* item = getItem(id);
      if (!item)
         continue;
      item->setExpanded(true);
      clearSelection();
      if (isRemoved())
         return false;
      setItemSelected(id, true);
      if (isRemoved() || !(item = getItem(id)))
         return false;
      // All ancestors must be open and the visible rows rebuilt before scrolling, or the item
      // would have no row to scroll to.
      for (Item* a = item->parent; a; a = a->parent)
         a->setExpanded(true);
      buildVisibleTree();
      scrollVisible(item);
   }
   return false;
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiDirectoryTreeCtrl, getSelectedPath, const char*, 2, 2,
              "getSelectedPath() - returns the currently selected path in the tree")
{
   return object->getSelectedPath();
}

ConsoleMethod(GuiDirectoryTreeCtrl, setSelectedPath, bool, 3, 3,
              "setSelectedPath(path) - expands the tree to the specified path")
{
   ScriptNumbers numbers("GuiDirectoryTreeCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setSelectedPath(argv[2]);
}
