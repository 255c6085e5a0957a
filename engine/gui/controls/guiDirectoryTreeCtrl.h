// GuiDirectoryTreeCtrl: a tree of the folders below the mod paths. Each
// folder is a plain item whose text is its name and whose value its path;
// a folder's subfolders are listed the first time it is expanded.
#pragma once

#include "gui/controls/guiTreeViewCtrl.h"

class GuiDirectoryTreeCtrl : public GuiTreeViewCtrl
{
   typedef GuiTreeViewCtrl Parent;

public:
   GuiDirectoryTreeCtrl();
   DECLARE_CONOBJECT(GuiDirectoryTreeCtrl);

   bool onAdd() override;
   bool onWake() override;
   bool onVirtualParentExpand(Item* item) override;
   void onItemSelected(Item* item) override;

   void addPathToTree(const char* path);
   bool setSelectedPath(const char* path);
   const char* getSelectedPath() const { return mChosenPath ? mChosenPath : ""; }

private:
   // Adds path (one component per level) below parent, or from the top.
   void addPathBelow(Item* parent, const char* path);

   InternedString mChosenPath;
};
