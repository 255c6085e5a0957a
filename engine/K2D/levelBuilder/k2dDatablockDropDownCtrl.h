// K2DDatablockDropDownCtrl: a drop-down listing the names of the registered
// 2D datablocks of one class (its subclasses included), sorted by name, so
// editor dialogs can offer a datablock choice. The list is rebuilt when the
// control is added, when any of its fields is set and on "setFilter";
// datablocks registered in between appear at the next rebuild.
#pragma once

#include "gui/controls/guiPopUpCtrl.h"

class K2DDatablockDropDownCtrl : public GuiPopUpMenuCtrlEx
{
   typedef GuiPopUpMenuCtrlEx Parent;

public:
   K2DDatablockDropDownCtrl();
   static void registerFields();
   DECLARE_CONOBJECT(K2DDatablockDropDownCtrl);

   bool onAdd() override;
   void onFieldModified(InternedString fieldName) override;

   // The class to list; null or "" lists every 2D datablock. Rebuilds.
   void setFilter(const char* className);
   InternedString getFilter() const { return mDatablockFilter; }
   // Lists the matching members of the global 2D datablock set again.
   void refreshList();

private:
   void showText(const char* text);

   InternedString mDatablockFilter;   // DatablockFilter
};
