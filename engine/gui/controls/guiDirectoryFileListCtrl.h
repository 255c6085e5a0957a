// GuiDirectoryFileListCtrl: a list box of the names of the files of one
// folder (relative to the working directory) that match a set of wildcard
// patterns. Refilled on each wake, setPath and setFilter.
#pragma once

#include "gui/controls/guiListBoxCtrl.h"

class GuiDirectoryFileListCtrl : public GuiListBoxCtrl
{
   typedef GuiListBoxCtrl Parent;

public:
   GuiDirectoryFileListCtrl();
   DECLARE_CONOBJECT(GuiDirectoryFileListCtrl);

   bool onWake() override;
   void onMouseDown(const ControlEvent& event) override;

   bool setCurrentPath(const char* path, const char* filter);
   void setFilter(const char* filter);
   const char* getFilePath() const { return mFilePath ? mFilePath : ""; }
   const char* getFilter() const { return mFilter ? mFilter : ""; }

private:
   void refill();

   InternedString mFilePath;
   InternedString mFilter;
};
